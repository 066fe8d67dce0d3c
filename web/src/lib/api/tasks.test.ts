import { describe, expect, it } from "vitest";
import { tasksApi } from "./tasks";
import { agentsApi } from "./agents";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("tasksApi against the stand-in gateway", () => {
  it("lists every agent's tasks, or one agent's with the id encoded", async () => {
    expect((await tasksApi.list()).map((t) => t.id)).toEqual(["tsk-0001", "tsk-0002", "tsk-0003", "tsk-0004"]);
    expect((await standin().lastRequest()).path).toBe("/v1/tasks");
    const one = await tasksApi.list("agt-inbox-0002");
    expect(one.map((t) => t.id)).toEqual(["tsk-0003", "tsk-0004"]);
    expect(one[0]).toMatchObject({ state: "paused", repeat: { times: 10, completed: 3 }, last_status: null });
    expect((await standin().lastRequest()).path).toBe("/v1/tasks?agent_id=agt-inbox-0002");
    await tasksApi.list("a b&c");
    expect((await standin().lastRequest()).path).toBe("/v1/tasks?agent_id=a%20b%26c");
  });

  it.each([
    [
      "only the required keys",
      { agent_id: "AGENT", prompt: "Say hi", schedule: "0 8 * * *" },
      '{"agent_id":"AGENT","prompt":"Say hi","schedule":"0 8 * * *"}',
    ],
    [
      "every option, in the fixed order",
      {
        max_attempts: 3,
        verify: true as const,
        model_id: "gpt-4.1-mini",
        repeat: 5,
        name: "Hello",
        schedule: "0 8 * * *",
        prompt: "Say hi",
        agent_id: "AGENT",
      },
      '{"agent_id":"AGENT","prompt":"Say hi","schedule":"0 8 * * *","name":"Hello","repeat":5,"model_id":"gpt-4.1-mini","verify":true,"max_attempts":3}',
    ],
  ])("creates a task with %s", async (_, task, rawBody) => {
    const agent = await agentsApi.create("local", "Local agent");
    await tasksApi.create({ ...task, agent_id: agent.id });
    const sent = await standin().lastRequest("/v1/tasks");
    expect(sent.method).toBe("POST");
    expect(sent.body).toBe(rawBody.replace("AGENT", agent.id));
    const [created] = await tasksApi.list(agent.id);
    expect(created).toMatchObject({ prompt: "Say hi", schedule_display: "every day at 08:00", state: "scheduled" });
  });

  it("hands due tasks to the local agent after a trigger and takes its result", async () => {
    const agent = await agentsApi.create("local", "Local agent");
    await tasksApi.create({ agent_id: agent.id, prompt: "Tidy the desktop", schedule: "every 1h" });
    const [task] = await tasksApi.list(agent.id);
    expect(await tasksApi.listDue(agent.id)).toEqual([]);
    expect((await standin().lastRequest()).path).toBe(`/v1/tasks?agent_id=${agent.id}&due=true`);

    await tasksApi.trigger(task.id);
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: `/v1/tasks/${task.id}/trigger`,
      body: "",
    });
    expect((await tasksApi.listDue(agent.id)).map((t) => t.id)).toEqual([task.id]);

    await tasksApi.reportResult(task.id, { success: false, error: "daemon not connected" });
    expect(await standin().lastRequest()).toMatchObject({
      path: `/v1/tasks/${task.id}/result`,
      body: '{"success":false,"error":"daemon not connected"}',
    });
    const [after] = await tasksApi.list(agent.id);
    expect(after).toMatchObject({ last_status: "error", last_error: "daemon not connected" });
    expect(await tasksApi.listDue(agent.id)).toEqual([]);

    await tasksApi.reportResult(task.id, { success: true, output: "done" });
    expect((await standin().lastRequest()).body).toBe('{"success":true,"output":"done"}');
  });

  it.each([
    [{ state: "paused" as const }, '{"state":"paused"}', { state: "paused", enabled: true }],
    [{ verify: true }, '{"verify":true}', { verify: true }],
    [{ model_id: "" }, '{"model_id":""}', { model_id: null }],
  ])("updates a task with %j", async (change, rawBody, expected) => {
    await tasksApi.update("tsk-0001", change);
    expect(await standin().lastRequest()).toMatchObject({ method: "PATCH", path: "/v1/tasks/tsk-0001", body: rawBody });
    expect((await tasksApi.list()).find((t) => t.id === "tsk-0001")).toMatchObject(expected);
  });

  it("removes a task", async () => {
    await tasksApi.remove("tsk-0002");
    expect(await standin().lastRequest()).toMatchObject({ method: "DELETE", path: "/v1/tasks/tsk-0002" });
    expect((await tasksApi.list()).map((t) => t.id)).toEqual(["tsk-0001", "tsk-0003", "tsk-0004"]);
  });
});
