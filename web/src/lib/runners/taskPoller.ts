import { DAEMON_NOT_CONNECTED } from "../agents/localConnection";
import { tasksApi } from "../api/tasks";
import type { ScheduledTask, TaskRunResult } from "../api/types";
import { connectedLocalAgent, type ConnectedLocalAgent } from "./localAgent";
import { pollSchedule } from "./pollSchedule";
import { REQUEST_LIMIT_MS, RUN_LIMIT_MS, requestWithin, withTimeout } from "./timeLimits";

// The due-task runner: the local agent's scheduled tasks that are due run on its daemon, one task run
// each, and their results go back to the gateway. Nothing is shown to the user.

export const TASK_TIMED_OUT = "task run timed out";

export interface TaskPollerDeps {
  localAgent(): ConnectedLocalAgent | null;
  listDue(agentId: string): Promise<ScheduledTask[]>;
  reportResult(taskId: string, result: TaskRunResult): Promise<void>;
}

const defaultDeps: TaskPollerDeps = {
  localAgent: connectedLocalAgent,
  listDue: (agentId) => tasksApi.listDue(agentId),
  reportResult: (taskId, result) => tasksApi.reportResult(taskId, result),
};

export function createTaskPoller(deps: TaskPollerDeps = defaultDeps) {
  // Held from a run's start until it settles, across a stop and a new start, so that a quick sign-out
  // and sign-in never runs one task twice at once.
  const inFlight = new Set<string>();

  async function runDueTask(local: ConnectedLocalAgent, taskId: string, prompt: string): Promise<void> {
    const result = await withTimeout(local.connection.runTask(taskId, prompt), RUN_LIMIT_MS, {
      success: false,
      error: TASK_TIMED_OUT,
    });
    // The task stays due and runs again once the daemon is back.
    if (!result.success && result.error === DAEMON_NOT_CONNECTED) return;
    await requestWithin(deps.reportResult(taskId, result), REQUEST_LIMIT_MS).catch(() => {
      // A lost report is not retried: the gateway lists the task as due again if it wants it run.
    });
  }

  async function tick(): Promise<void> {
    const local = deps.localAgent();
    if (local === null) return;
    const due = await requestWithin(deps.listDue(local.agentId), REQUEST_LIMIT_MS);
    if (!Array.isArray(due)) return;
    for (const task of due) {
      if (task === null || typeof task !== "object") continue;
      const { id, prompt } = task;
      if (typeof id !== "string" || id === "" || typeof prompt !== "string" || inFlight.has(id)) continue;
      inFlight.add(id);
      void runDueTask(local, id, prompt)
        .catch(() => {})
        .finally(() => inFlight.delete(id));
    }
  }

  const schedule = pollSchedule(tick);

  return {
    start(): void {
      schedule.start();
    },
    /** Runs in progress finish and still report. */
    stop(): void {
      schedule.stop();
    },
    tick: () => schedule.poll(),
    inFlight: (): ReadonlySet<string> => inFlight,
  };
}

export type TaskPollerHandle = ReturnType<typeof createTaskPoller>;

export const TaskPoller = createTaskPoller();
