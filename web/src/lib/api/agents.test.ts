import { describe, expect, it } from "vitest";
import { agentsApi } from "./agents";
import { headerOf, withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("agentsApi against the stand-in gateway", () => {
  it("lists the user's agents with a bearer token and the client headers", async () => {
    const agents = await agentsApi.list();
    expect(agents.map((a) => a.label)).toEqual(["Research Assistant", "Inbox Triage"]);
    expect(agents[0]).toMatchObject({ id: "agt-research-0001", type: "remote", running: true, task_count: 2 });
    const sent = await standin().lastRequest("/v1/agents");
    expect(sent).toMatchObject({ method: "GET", path: "/v1/agents", body: "" });
    expect(headerOf(sent, "Authorization")).toMatch(/^Bearer ey/);
    expect(headerOf(sent, "X-Zideve-Surface")).toBe("desktop");
    expect(headerOf(sent, "Content-Type")).toBeUndefined();
  });

  it.each<[string, Parameters<typeof agentsApi.create>, string, string | null]>([
    ["without a role", ["local", "Local agent"], '{"type":"local","label":"Local agent"}', null],
    [
      "with a role",
      ["remote", "Researcher", "cat-role-researcher"],
      '{"type":"remote","label":"Researcher","catalog_role_id":"cat-role-researcher"}',
      "Researcher",
    ],
  ])("creates an agent %s, keys in order", async (_, args, rawBody, roleName) => {
    const agent = await agentsApi.create(...args);
    expect(agent).toMatchObject({ type: args[0], label: args[1], running: false, role_name: roleName });
    const sent = await standin().lastRequest("/v1/agents");
    expect(sent).toMatchObject({ method: "POST", path: "/v1/agents", body: rawBody });
    expect(headerOf(sent, "Content-Type")).toBe("application/json");
    expect((await agentsApi.list()).some((a) => a.id === agent.id)).toBe(true);
  });

  it("runs and stops a remote agent, answering the updated record", async () => {
    expect((await agentsApi.stop("agt-research-0001")).running).toBe(false);
    expect((await standin().lastRequest()).path).toBe("/v1/agents/agt-research-0001/stop");
    expect((await agentsApi.run("agt-inbox-0002")).running).toBe(true);
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: "/v1/agents/agt-inbox-0002/run",
      body: "",
    });
  });

  it("reads the quota from the running remote agents", async () => {
    expect(await agentsApi.quota()).toEqual({ running_remote_count: 1, remote_agents_limit: 1, credits_per_hour: 120 });
    await agentsApi.run("agt-inbox-0002");
    expect((await agentsApi.quota())?.running_remote_count).toBe(2);
  });

  it("removes an agent (a bodiless 204 is a success)", async () => {
    await expect(agentsApi.remove("agt-inbox-0002")).resolves.toBeUndefined();
    expect(await standin().lastRequest()).toMatchObject({ method: "DELETE", path: "/v1/agents/agt-inbox-0002" });
    expect((await agentsApi.list()).map((a) => a.id)).toEqual(["agt-research-0001"]);
  });

  it("passes the gateway's detail of a refusal through", async () => {
    await expect(agentsApi.remove("agt-missing")).rejects.toThrow("Agent not found");
  });
});
