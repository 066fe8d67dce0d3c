import { describe, expect, it } from "vitest";
import { agentsApi } from "../api/agents";
import { withStandinGateway } from "../gateway/standinGateway.testkit";
import { checkRemoteQuota } from "./remoteQuota";

const standin = withStandinGateway();

// The demo plan allows one free remote agent, and one (Research Assistant) runs.
describe("checkRemoteQuota against the stand-in gateway", () => {
  it("lets a start below the allowance go ahead without asking", async () => {
    await agentsApi.stop("agt-research-0001");
    await expect(checkRemoteQuota()).resolves.toEqual({ confirm: false });
  });

  it("asks at the allowance, with the quota to show", async () => {
    await expect(checkRemoteQuota()).resolves.toEqual({
      confirm: true,
      quota: { running_remote_count: 1, remote_agents_limit: 1, credits_per_hour: 120 },
    });
  });

  it("asks over the allowance", async () => {
    await agentsApi.run("agt-inbox-0002");
    const check = await checkRemoteQuota();
    expect(check).toMatchObject({ confirm: true, quota: { running_remote_count: 2, remote_agents_limit: 1 } });
  });

  it.each([
    ["a failed request", { status: 503, detail: "quota service down" }],
    ["an unreachable gateway", { refuse: true }],
    [
      "an answer without its numbers",
      { status: 200, body: '{"running_remote_count":"1"}', contentType: "application/json" },
    ],
  ])("asks, without a quota, after %s", async (_, fault) => {
    await standin().fault({ path: "/v1/agents/quota", ...fault });
    await expect(checkRemoteQuota()).resolves.toEqual({ confirm: true, quota: null });
  });
});
