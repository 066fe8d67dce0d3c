import { describe, expect, it } from "vitest";
import { taskFromForm, type NewTaskForm } from "./newTask";

const form = (patch: Partial<NewTaskForm> = {}): NewTaskForm => ({
  agentId: "a1",
  modelId: "m1",
  name: "",
  prompt: "Say hi",
  schedule: "every 1h",
  repeat: "",
  verify: false,
  maxAttempts: "2",
  ...patch,
});

describe("the task the New Task dialog sends", () => {
  it("trims the texts and leaves out what is unset", () => {
    expect(taskFromForm(form({ prompt: "  Say hi \n", schedule: " 0 9 * * * ", name: "   " }), true)).toEqual({
      agent_id: "a1",
      prompt: "Say hi",
      schedule: "0 9 * * *",
      model_id: "m1",
    });
  });

  it("sends every option when set; the attempts only with verification", () => {
    expect(taskFromForm(form({ name: " Daily ", repeat: "5", verify: true, maxAttempts: "3" }), true)).toEqual({
      agent_id: "a1",
      prompt: "Say hi",
      schedule: "every 1h",
      name: "Daily",
      repeat: 5,
      model_id: "m1",
      verify: true,
      max_attempts: 3,
    });
    expect(taskFromForm(form({ verify: false, maxAttempts: "3" }), true)).not.toHaveProperty("max_attempts");
  });

  it.each([
    ["no agent", { agentId: "" }],
    ["a blank prompt", { prompt: "  " }],
    ["a blank schedule", { schedule: " " }],
  ])("is not ready with %s", (_, patch) => {
    expect(taskFromForm(form(patch), true)).toBeNull();
  });

  it("asks for a model when models are offered, and goes without one when none are", () => {
    expect(taskFromForm(form({ modelId: "" }), true)).toEqual({ error: "Pick a model for this task." });
    expect(taskFromForm(form({ modelId: "" }), false)).not.toHaveProperty("model_id");
  });

  it.each(["2.5", "1e3", "0", "-1", "3 runs", "99999999999999999999"])("refuses a repeat count of %s", (repeat) => {
    expect(taskFromForm(form({ repeat }), true)).toEqual({
      error: "Repeat must be a whole number of runs, 1 or more (or blank to run forever).",
    });
  });

  it.each([
    ["1", 1],
    [" 12 ", 12],
    ["007", 7],
  ])("reads a repeat count of %j as %i", (repeat, count) => {
    expect(taskFromForm(form({ repeat }), true)).toMatchObject({ repeat: count });
  });
});
