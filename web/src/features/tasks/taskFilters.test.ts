import { describe, expect, it } from "vitest";
import type { Agent, ScheduledTask } from "../../lib/api/types";
import { agentLabel, countByState, passesStateFilter, runsOf } from "./taskFilters";
import { taskStatus } from "./TaskStatusBadge";
import { taskFixture } from "./tasks.testkit";

describe("state filters and their counts", () => {
  const tasks = [
    taskFixture({ id: "on" }),
    taskFixture({ id: "paused", state: "paused" }),
    taskFixture({ id: "disabled-paused", enabled: false, state: "paused" }),
    taskFixture({ id: "disabled", enabled: false }),
  ];

  it.each([
    ["all", ["on", "paused", "disabled-paused", "disabled"]],
    ["active", ["on"]],
    ["paused", ["paused", "disabled-paused"]],
  ] as const)("%s keeps %j", (filter, ids) => {
    expect(tasks.filter((t) => passesStateFilter(t, filter)).map((t) => t.id)).toEqual(ids);
  });

  it("counts over the whole list with the same rules", () => {
    expect(countByState(tasks)).toEqual({ all: 4, active: 1, paused: 2 });
  });
});

describe("a task's status badge", () => {
  it.each<[string, Partial<ScheduledTask>, string, string]>([
    [
      "disabled wins over paused and errors",
      { enabled: false, state: "paused", last_status: "error" },
      "disabled",
      "text-fg-muted",
    ],
    ["paused wins over the last outcome", { state: "paused", last_status: "ok" }, "paused", "text-warn"],
    ["a failed last run", { last_status: "error" }, "error", "text-danger"],
    ["a good last run", { last_status: "ok" }, "ok", "text-success"],
    ["never run", { last_status: null }, "scheduled", "text-cat-blue"],
  ])("%s", (_, patch, text, colour) => {
    const badge = taskStatus(taskFixture(patch));
    expect(badge.text).toBe(text);
    expect(badge.colours).toContain(colour);
  });
});

describe("labels and run counts", () => {
  const agents: Agent[] = [{ id: "a1", type: "local", label: "Desk", running: false, task_count: 1, role_name: null }];

  it("names a task's agent, or an unknown one", () => {
    expect(agentLabel(agents, "a1")).toBe("Desk");
    expect(agentLabel(agents, "gone")).toBe("Unknown agent");
  });

  it.each([
    [{ times: 5, completed: 2 }, "2/5 runs"],
    [{ times: null, completed: 7 }, "∞ recurring"],
  ])("writes %j as %s", (repeat, text) => {
    expect(runsOf(taskFixture({ repeat }))).toBe(text);
  });
});
