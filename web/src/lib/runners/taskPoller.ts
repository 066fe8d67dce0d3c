import { DAEMON_NOT_CONNECTED } from "../agents/localConnection";
import { tasksApi } from "../api/tasks";
import type { ScheduledTask, TaskRunResult } from "../api/types";
import { connectedLocalAgent, type ConnectedLocalAgent } from "./localAgent";
import { pollSchedule } from "./pollSchedule";
import { currentRunSession, heldSends, type RunSession } from "./runSession";
import { REQUEST_LIMIT_MS, RUN_LIMIT_MS, requestWithin, withTimeout } from "./timeLimits";

// The due-task runner: the local agent's scheduled tasks that are due run on its daemon, one task run
// each, and their results go back to the gateway. Nothing is shown to the user.

export const TASK_TIMED_OUT = "task run timed out";

export interface TaskPollerDeps {
  localAgent(): ConnectedLocalAgent | null;
  session(): RunSession | null;
  listDue(agentId: string): Promise<ScheduledTask[]>;
  /** Reports under the given session token. */
  reportResult(taskId: string, result: TaskRunResult, token: string): Promise<void>;
}

const defaultDeps: TaskPollerDeps = {
  localAgent: connectedLocalAgent,
  session: currentRunSession,
  listDue: (agentId) => tasksApi.listDue(agentId),
  reportResult: (taskId, result, token) => tasksApi.reportResult(taskId, result, token),
};

export function createTaskPoller(deps: TaskPollerDeps = defaultDeps) {
  // Held from a run's start until it settles, across a stop and a new start, so that a quick sign-out
  // and sign-in never runs one task twice at once.
  const inFlight = new Set<string>();

  // Reports the gateway refused for their session, sent again at the account's next sign-in.
  const held = heldSends();

  async function runDueTask(
    local: ConnectedLocalAgent,
    session: RunSession,
    taskId: string,
    prompt: string,
  ): Promise<void> {
    const result = await withTimeout(local.connection.runTask(taskId, prompt), RUN_LIMIT_MS, {
      success: false,
      error: TASK_TIMED_OUT,
    });
    // The task stays due and runs again once the daemon is back.
    if (!result.success && result.error === DAEMON_NOT_CONNECTED) return;
    // The session the run began in, whether or not the user has signed out since.
    await held
      .send(session, (token) => requestWithin(deps.reportResult(taskId, result, token), REQUEST_LIMIT_MS))
      .catch(() => {
        // A lost report is not retried: the gateway lists the task as due again if it wants it run.
      });
  }

  async function tick(): Promise<void> {
    const local = deps.localAgent();
    const session = deps.session();
    if (local === null || session === null) return;
    const due = await requestWithin(deps.listDue(local.agentId), REQUEST_LIMIT_MS);
    if (!Array.isArray(due)) return;
    for (const task of due) {
      if (task === null || typeof task !== "object") continue;
      const { id, prompt } = task;
      if (typeof id !== "string" || id === "" || typeof prompt !== "string" || inFlight.has(id)) continue;
      inFlight.add(id);
      void runDueTask(local, session, id, prompt)
        .catch(() => {})
        .finally(() => inFlight.delete(id));
    }
  }

  const schedule = pollSchedule(tick);

  return {
    start(): void {
      if (schedule.start()) void held.flush(deps.session());
    },
    /** Runs in progress finish and still report. */
    stop(): void {
      schedule.stop();
    },
    tick: () => schedule.poll(),
    inFlight: (): ReadonlySet<string> => inFlight,
    heldReports: () => held.size(),
  };
}

export type TaskPollerHandle = ReturnType<typeof createTaskPoller>;

export const TaskPoller = createTaskPoller();
