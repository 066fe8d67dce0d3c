import { describe, expect, it } from "vitest";
import { GatewayClient } from "./client";
import { GatewayAuthError, GatewayUnreachableError } from "./errors";
import { readDaemonConfig, updateDaemonConfig } from "../settings/daemonConfig";
import { GW_JWT_KEY } from "../settings/keys";
import { headerOf, withStandinGateway } from "./standinGateway.testkit";

const standin = withStandinGateway();

describe("GatewayClient against the stand-in gateway", () => {
  it("maps a refused connection to GatewayUnreachableError for that origin", async () => {
    await standin().fault({ path: "/v1/agents", refuse: true });
    const error = (await GatewayClient.get("/v1/agents").catch((e: unknown) => e)) as GatewayUnreachableError;
    expect(error).toBeInstanceOf(GatewayUnreachableError);
    expect(error.base).toBe(standin().url);
  });

  it("maps a closed port to GatewayUnreachableError", async () => {
    updateDaemonConfig({ gatewayUrl: "http://127.0.0.1:9" });
    await expect(GatewayClient.get("/v1/agents")).rejects.toBeInstanceOf(GatewayUnreachableError);
  });

  it("ends the session when the gateway refuses the token", async () => {
    const forged = localStorage.getItem(GW_JWT_KEY)!.slice(0, -3) + "AAA";
    localStorage.setItem(GW_JWT_KEY, forged);
    updateDaemonConfig({ gatewayJwt: forged });
    await expect(GatewayClient.get("/v1/agents")).rejects.toBeInstanceOf(GatewayAuthError);
    expect(localStorage.getItem(GW_JWT_KEY)).toBeNull();
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
    await expect(GatewayClient.get("/v1/agents")).rejects.toThrow("Not logged in to gateway");
  });

  it.each([
    [{ status: 503, detail: "Maintenance until noon" }, "Maintenance until noon"],
    [{ status: 502, body: "<html>Bad gateway</html>", contentType: "text/html" }, "Gateway error (502)"],
  ])("passes a failure's text on: %j", async (fault, message) => {
    await standin().fault({ path: "/v1/quests", ...fault });
    await expect(GatewayClient.get("/v1/quests")).rejects.toThrow(message);
  });

  it("sends the client headers in order after the token", async () => {
    await GatewayClient.request("/v1/quests/checkin", "POST");
    const sent = await standin().lastRequest();
    const names = sent.headers.map(([n]) => n.toLowerCase());
    const order = ["authorization", "x-zideve-surface", "x-zideve-session-id"].map((n) => names.indexOf(n));
    expect(order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1]))).toBe(true);
    expect(headerOf(sent, "X-Zideve-Session-Id")).toMatch(/^[0-9a-f]{24}$/);
  });
});
