import { GatewayClient } from "../gateway/client";
import type { NewTask, ScheduledTask, TaskChange, TaskRunResult } from "./types";

/** Scheduled tasks, and the due-task reports of the local agent. */
export const tasksApi = {
  /** Every agent's tasks, or one agent's. */
  list(agentId?: string): Promise<ScheduledTask[]> {
    const query = agentId ? `?agent_id=${encodeURIComponent(agentId)}` : "";
    return GatewayClient.get<ScheduledTask[]>("/v1/tasks" + query);
  },

  listDue(agentId: string): Promise<ScheduledTask[]> {
    return GatewayClient.get<ScheduledTask[]>(`/v1/tasks?agent_id=${encodeURIComponent(agentId)}&due=true`);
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
    await GatewayClient.request(`/v1/tasks/${id}/result`, "POST", body, "main", session);
  },

  async update(id: string, change: TaskChange): Promise<void> {
    await GatewayClient.request(`/v1/tasks/${id}`, "PATCH", change);
  },

  async remove(id: string): Promise<void> {
    await GatewayClient.request(`/v1/tasks/${id}`, "DELETE");
  },

  async trigger(id: string): Promise<void> {
    await GatewayClient.request(`/v1/tasks/${id}/trigger`, "POST");
  },
};
