// Scheduled tasks: the list (all, one agent's, or those due), adding, results, pausing, removing and
// running now.
import { randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { findOr404, now, parseJsonBody, requireText } from "./http.mjs";
import { anyAgent } from "./routes-agents.mjs";

function describeSchedule(schedule) {
  const daily = /^(\d{1,2}) (\d{1,2}) \* \* \*$/.exec(schedule);
  if (daily) return `every day at ${daily[2].padStart(2, "0")}:${daily[1].padStart(2, "0")}`;
  return schedule;
}

export const taskRoutes = [
  {
    method: "GET",
    path: "/v1/tasks",
    auth: true,
    handler({ gw, query }) {
      const agentId = query.get("agent_id");
      const due = query.get("due") === "true";
      const t = Date.now();
      const tasks = gw.state.tasks
        .filter((task) => !agentId || task.agent_id === agentId)
        .filter(
          (task) => !due || (task.state === "scheduled" && task.next_run_at && Date.parse(task.next_run_at) <= t),
        );
      return { json: tasks };
    },
  },
  {
    method: "POST",
    path: "/v1/tasks",
    auth: true,
    handler({ gw, body }) {
      const input = parseJsonBody(body);
      const agent = findOr404(anyAgent(gw), (a) => a.id === input.agent_id, "Agent");
      const prompt = requireText(input.prompt, "prompt");
      const schedule = requireText(input.schedule, "schedule");
      const task = {
        id: `tsk-${randomUUID()}`,
        agent_id: agent.id,
        name: input.name || prompt.slice(0, 40),
        prompt,
        schedule,
        schedule_display: describeSchedule(schedule),
        enabled: true,
        state: "scheduled",
        last_status: null,
        next_run_at: new Date(Date.now() + 3_600_000).toISOString(),
        last_run_at: null,
        created_at: now(),
        repeat: { times: Number.isInteger(input.repeat) ? input.repeat : null, completed: 0 },
        model_id: input.model_id ?? null,
        verify: input.verify === true,
        max_attempts: Number.isInteger(input.max_attempts) ? input.max_attempts : null,
        last_error: null,
        last_verified: null,
        last_attempts: null,
        last_critique: null,
        last_output: null,
        last_run_messages: null,
      };
      gw.state.tasks.push(task);
      agent.task_count += 1;
      return { status: 201, json: task };
    },
  },
  {
    method: "POST",
    path: "/v1/tasks/:id/result",
    auth: true,
    handler({ gw, params, body }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      const { success, output, error } = parseJsonBody(body);
      if (typeof success !== "boolean") fail(422, "success must be a boolean");
      Object.assign(task, {
        last_status: success ? "ok" : "error",
        last_output: output ?? null,
        last_error: error ?? null,
        last_run_at: now(),
        last_attempts: 1,
        next_run_at: new Date(Date.now() + 86_400_000).toISOString(),
      });
      task.repeat.completed += 1;
      return { json: { ok: true } };
    },
  },
  {
    method: "PATCH",
    path: "/v1/tasks/:id",
    auth: true,
    handler({ gw, params, body }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      const change = parseJsonBody(body);
      if ("state" in change) {
        if (change.state !== "scheduled" && change.state !== "paused") fail(422, "state must be scheduled or paused");
        task.state = change.state;
        // Pausing keeps the task enabled (its card reads "paused"); resuming enables a disabled one.
        if (change.state === "scheduled") task.enabled = true;
      }
      if ("verify" in change) task.verify = change.verify === true;
      if ("model_id" in change) task.model_id = change.model_id || null;
      return { json: task };
    },
  },
  {
    method: "DELETE",
    path: "/v1/tasks/:id",
    auth: true,
    handler({ gw, params }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      gw.state.tasks = gw.state.tasks.filter((t) => t !== task);
      const agent = anyAgent(gw).find((a) => a.id === task.agent_id);
      if (agent) agent.task_count = Math.max(0, agent.task_count - 1);
      return undefined;
    },
  },
  {
    method: "POST",
    path: "/v1/tasks/:id/trigger",
    auth: true,
    handler({ gw, params }) {
      const task = findOr404(gw.state.tasks, (t) => t.id === params.id, "Task");
      const agent = anyAgent(gw).find((a) => a.id === task.agent_id);
      if (agent?.type === "remote") {
        // Cloud agents run their tasks at the service; the stand-in answers at once.
        Object.assign(task, {
          last_status: "ok",
          last_run_at: now(),
          last_attempts: 1,
          last_output: `Ran “${task.name}” on ${agent.label}.`,
          last_error: null,
        });
        task.repeat.completed += 1;
      } else {
        task.next_run_at = now();
      }
      return { json: { ok: true } };
    },
  },
];
