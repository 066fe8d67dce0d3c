import { GatewayClient } from "../gateway/client";
import { count, field, flag, oneOf, optionalFlag, optionalText, readList, text, type RawRecord } from "./readRecord";
import type { NewTask, ScheduledTask, TaskChange, TaskRunMessage, TaskRunResult } from "./types";
import { pathSegment } from "./pathSegment";

/** More turns than a run's transcript shows. */
const MAX_RUN_MESSAGES = 1000;

function readRunMessage(r: RawRecord): TaskRunMessage {
  return { role: text(r.role), tool_name: optionalText(r.tool_name), content: text(r.content) };
}

/** A scheduled task; without an id nothing could act on it. */
function readTask(r: RawRecord): ScheduledTask | null {
  const id = text(r.id);
  if (id === "") return null;
  return {
    id,
    agent_id: text(r.agent_id),
    name: text(r.name),
    prompt: text(r.prompt),
    schedule_display: text(r.schedule_display),
    enabled: flag(r.enabled),
    state: r.state === "paused" ? "paused" : "scheduled",
    last_status: oneOf(r.last_status, ["ok", "error"] as const) ?? null,
    next_run_at: optionalText(r.next_run_at),
    last_run_at: optionalText(r.last_run_at),
    created_at: optionalText(r.created_at),
    repeat: { times: count(field(r.repeat, "times")), completed: count(field(r.repeat, "completed")) ?? 0 },
    model_id: optionalText(r.model_id),
    verify: flag(r.verify),
    max_attempts: count(r.max_attempts),
    last_error: optionalText(r.last_error),
    last_verified: optionalFlag(r.last_verified),
    last_attempts: count(r.last_attempts),
    last_critique: optionalText(r.last_critique),
    last_output: optionalText(r.last_output),
    last_run_messages: Array.isArray(r.last_run_messages)
      ? readList(r.last_run_messages, "task run messages", readRunMessage, MAX_RUN_MESSAGES)
      : null,
  };
}

const readTasks = (raw: unknown) => readList(raw, "tasks", readTask);

/** Scheduled tasks, and the due-task reports of the local agent. */
export const tasksApi = {
  /** Every agent's tasks, or one agent's. */
  async list(agentId?: string): Promise<ScheduledTask[]> {
    const query = agentId ? `?agent_id=${encodeURIComponent(agentId)}` : "";
    return readTasks(await GatewayClient.get("/v1/tasks" + query));
  },

  async listDue(agentId: string): Promise<ScheduledTask[]> {
    return readTasks(await GatewayClient.get(`/v1/tasks?agent_id=${encodeURIComponent(agentId)}&due=true`));
  },

  /** Keys in a fixed order; unset options are left out. */
  async create(task: NewTask): Promise<void> {
    const body: Record<string, unknown> = { agent_id: task.agent_id, prompt: task.prompt, schedule: task.schedule };
    if (task.name !== undefined) body.name = task.name;
    if (task.repeat !== undefined) body.repeat = task.repeat;
    if (task.model_id !== undefined) body.model_id = task.model_id;
    if (task.verify) body.verify = true;
    if (task.max_attempts !== undefined) body.max_attempts = task.max_attempts;
    await GatewayClient.request("/v1/tasks", "POST", body);
  },

  /** `session`: the token of the session the run began in, when it is not the stored one. */
  async reportResult(id: string, result: TaskRunResult, session?: string): Promise<void> {
    const body: Record<string, unknown> = { success: result.success };
    if (result.output !== undefined) body.output = result.output;
    if (result.error !== undefined) body.error = result.error;
    await GatewayClient.request(`/v1/tasks/${pathSegment(id)}/result`, "POST", body, "main", session);
  },

  async update(id: string, change: TaskChange): Promise<void> {
    await GatewayClient.request(`/v1/tasks/${pathSegment(id)}`, "PATCH", change);
  },

  async remove(id: string): Promise<void> {
    await GatewayClient.request(`/v1/tasks/${pathSegment(id)}`, "DELETE");
  },

  async trigger(id: string): Promise<void> {
    await GatewayClient.request(`/v1/tasks/${pathSegment(id)}/trigger`, "POST");
  },
};
