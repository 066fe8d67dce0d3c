import { describe, expect, it } from "vitest";
import { connectorsApi } from "./connectors";
import { GatewayNotConfiguredError } from "../gateway/errors";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { headerOf, withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("connectorsApi against the stand-in connector gateway", () => {
  it("lists connectors on the connector gateway with the same token", async () => {
    const list = await connectorsApi.list();
    expect(list.map((c) => [c.name, c.status])).toEqual([
      ["github", "not_connected"],
      ["notion", "active"],
      ["weather", "not_connected"],
      ["stripe", "not_connected"],
      ["linear", "not_connected"],
      ["gcal", "pending"],
      ["sentry", "revoked"],
      ["arxiv", "not_connected"],
    ]);
    const sent = await standin().lastRequest();
    expect(sent).toMatchObject({ gateway: "mcp", method: "GET", path: "/v1/connectors" });
    expect(headerOf(sent, "Authorization")).toMatch(/^Bearer /);
  });

  it("answers the consent page for a consent connector; approving it makes it active", async () => {
    const url = await connectorsApi.enable("github");
    expect(url).toBe(`${standin().mcpUrl}/__consent/github`);
    expect(await standin().lastRequest()).toMatchObject({
      gateway: "mcp",
      method: "POST",
      path: "/v1/connectors/github/enable",
      body: "",
    });
    expect(headerOf(await standin().lastRequest(), "Content-Type")).toBeUndefined();
    expect((await connectorsApi.list()).find((c) => c.name === "github")?.status).toBe("pending");
    await fetch(`${url}?decision=allow`);
    expect((await connectorsApi.list()).find((c) => c.name === "github")?.status).toBe("active");
  });

  it("answers no consent page for a connector that needs none", async () => {
    expect(await connectorsApi.enable("weather")).toBeUndefined();
    expect((await connectorsApi.list()).find((c) => c.name === "weather")?.status).toBe("active");
  });

  it("disables a connector, with the name encoded", async () => {
    await connectorsApi.disable("notion");
    expect(await standin().lastRequest()).toMatchObject({
      gateway: "mcp",
      method: "POST",
      path: "/v1/connectors/notion/disable",
    });
    await expect(connectorsApi.disable("a b")).rejects.toThrow("Connector not found");
    expect((await standin().lastRequest()).path).toBe("/v1/connectors/a%20b/disable");
  });

  it("fails as not configured when only the connector origin is empty", async () => {
    updateDaemonConfig({ mcpGatewayUrl: "" });
    await expect(connectorsApi.list()).rejects.toBeInstanceOf(GatewayNotConfiguredError);
    expect(await standin().requests()).toEqual([]);
  });
});
