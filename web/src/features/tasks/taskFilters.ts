import type { Agent, ScheduledTask } from "../../lib/api/types";
import { RUNS_RECURRING, UNKNOWN_AGENT, runsText } from "./texts";

export type StateFilter = "all" | "active" | "paused";
export const STATE_FILTERS: StateFilter[] = ["all", "active", "paused"];

/** "active": enabled and not paused; "paused": paused, enabled or not (a disabled paused task counts here). */
export function passesStateFilter(task: ScheduledTask, filter: StateFilter): boolean {
  if (filter === "active") return task.enabled === true && task.state !== "paused";
  if (filter === "paused") return task.state === "paused";
  return true;
}

export function countByState(tasks: readonly ScheduledTask[]): Record<StateFilter, number> {
  const count = (filter: StateFilter) => tasks.filter((t) => passesStateFilter(t, filter)).length;
  return { all: tasks.length, active: count("active"), paused: count("paused") };
}

export function agentLabel(agents: readonly Agent[], agentId: string): string {
  return agents.find((a) => a.id === agentId)?.label ?? UNKNOWN_AGENT;
}

export function runsOf(task: ScheduledTask): string {
  const times = task.repeat?.times;
  if (times === null || times === undefined) return RUNS_RECURRING;
  return runsText(task.repeat.completed ?? 0, times);
}
