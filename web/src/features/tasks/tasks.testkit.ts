import type { ScheduledTask } from "../../lib/api/types";

/** A scheduled task that never ran, with `patch` applied. */
export function taskFixture(patch: Partial<ScheduledTask> = {}): ScheduledTask {
  return {
    id: "t1",
    agent_id: "a1",
    name: "Daily summary",
    prompt: "Summarise my day.",
    schedule_display: "every 1 hour",
    enabled: true,
    state: "scheduled",
    last_status: null,
    next_run_at: null,
    last_run_at: null,
    created_at: null,
    repeat: { times: null, completed: 0 },
    model_id: null,
    verify: false,
    max_attempts: null,
    last_error: null,
    last_verified: null,
    last_attempts: null,
    last_critique: null,
    last_output: null,
    last_run_messages: null,
    ...patch,
  };
}
