import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayClient } from "./client";
import { GatewayAuthError, GatewayNotConfiguredError, GatewayUnreachableError } from "./errors";
import { DAEMON_CONFIG_DEFAULTS, readDaemonConfig, writeDaemonConfig } from "../settings/daemonConfig";
import { GW_JWT_EXPIRY_KEY, GW_JWT_KEY } from "../settings/keys";
import { storeSessionToken } from "../settings/sessionToken";
import { telemetry } from "../telemetry/telemetry";

const MAIN = "https://gw.example";
const MCP = "https://mcp.example";

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body?: string, contentType = "application/json") {
  return new Response(body ?? null, { status, headers: body === undefined ? {} : { "Content-Type": contentType } });
}

function lastCall(): { url: string; init: RequestInit & { headers: Record<string, string> } } {
  const [url, init] = fetchMock.mock.calls.at(-1)!;
  return { url, init };
}

beforeEach(() => {
  localStorage.clear();
  writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: MAIN, mcpGatewayUrl: MCP });
  storeSessionToken("jwt-current");
  fetchMock = vi.fn(async () => answer(200, '{"ok":true}'));
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe("requests and headers", () => {
  const session = () => telemetry.getSessionId();

  it("GET sends the token then the client headers, no content type, no body", async () => {
    expect(await GatewayClient.get("/v1/agents?x=1")).toEqual({ ok: true });
    const { url, init } = lastCall();
    expect(url).toBe(MAIN + "/v1/agents?x=1");
    expect(init.method).toBe("GET");
    expect(init.body).toBeUndefined();
    expect(Object.entries(init.headers)).toEqual([
      ["Authorization", "Bearer jwt-current"],
      ["X-Zideve-Surface", "desktop"],
      ["X-Zideve-Session-Id", session()],
    ]);
  });

  it("request with a body adds the JSON content type last and keeps the body's key order", async () => {
    await GatewayClient.request("/v1/tasks", "POST", { b: 1, a: [2], c: { z: 0, y: 1 } });
    const { init } = lastCall();
    expect(Object.keys(init.headers)).toEqual([
      "Authorization",
      "X-Zideve-Surface",
      "X-Zideve-Session-Id",
      "Content-Type",
    ]);
    expect(init.headers["Content-Type"]).toBe("application/json");
    expect(init.body).toBe('{"b":1,"a":[2],"c":{"z":0,"y":1}}');
  });

  it.each([
    ["request without a body", () => GatewayClient.request("/v1/x", "POST")],
    ["send", () => GatewayClient.send("/v1/x", "DELETE")],
  ])("%s sends no content type and no body", async (_, call) => {
    await call();
    expect(lastCall().init.body).toBeUndefined();
    expect(lastCall().init.headers["Content-Type"]).toBeUndefined();
  });

  it.each([
    ["https://gw.example/", "https://gw.example/v1/x"],
    ["https://gw.example//", "https://gw.example//v1/x"],
    ["https://gw.example", "https://gw.example/v1/x"],
  ])("origin %s gives %s (one trailing slash removed)", async (origin, url) => {
    writeDaemonConfig({ ...readDaemonConfig(), gatewayUrl: origin });
    await GatewayClient.get("/v1/x");
    expect(lastCall().url).toBe(url);
  });

  it("sends connector calls to the connector origin and send always to the main origin", async () => {
    await GatewayClient.get("/v1/connectors", "mcp");
    expect(lastCall().url).toBe(MCP + "/v1/connectors");
    await GatewayClient.request("/v1/connectors/a/enable", "POST", undefined, "mcp");
    expect(lastCall().url).toBe(MCP + "/v1/connectors/a/enable");
    await GatewayClient.send("/v1/x", "DELETE");
    expect(lastCall().url).toBe(MAIN + "/v1/x");
  });
});

describe("failures before a request", () => {
  it.each([
    ["main", () => GatewayClient.get("/v1/x"), { gatewayUrl: "" }],
    ["mcp", () => GatewayClient.get("/v1/c", "mcp"), { mcpGatewayUrl: "" }],
    ["main, by send", () => GatewayClient.send("/v1/x", "DELETE"), { gatewayUrl: "/" }],
  ])("an empty %s origin raises GatewayNotConfiguredError", async (_, call, change) => {
    writeDaemonConfig({ ...readDaemonConfig(), ...change });
    const error = await call().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(GatewayNotConfiguredError);
    expect(error).toMatchObject({ name: "GatewayNotConfiguredError", message: "Gateway URL is not configured" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("an empty connector origin leaves the main calls working", async () => {
    writeDaemonConfig({ ...readDaemonConfig(), mcpGatewayUrl: "" });
    await expect(GatewayClient.get("/v1/agents")).resolves.toEqual({ ok: true });
  });

  it("no token raises GatewayAuthError without sending", async () => {
    localStorage.clear();
    writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: MAIN });
    await expect(GatewayClient.get("/v1/x")).rejects.toThrow(new GatewayAuthError("Not logged in to gateway"));
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("a lapsed stored token is removed and the settings copy is sent", async () => {
    localStorage.setItem(GW_JWT_EXPIRY_KEY, new Date(Date.now() + 30_000).toISOString());
    writeDaemonConfig({ ...readDaemonConfig(), gatewayJwt: "jwt-copy" });
    await GatewayClient.get("/v1/x");
    expect(lastCall().init.headers.Authorization).toBe("Bearer jwt-copy");
    expect([localStorage.getItem(GW_JWT_KEY), localStorage.getItem(GW_JWT_EXPIRY_KEY)]).toEqual([null, null]);
  });
});

describe("error mapping", () => {
  it("a request that never gets an answer raises GatewayUnreachableError for the origin", async () => {
    const cause = new TypeError("fetch failed");
    fetchMock.mockRejectedValueOnce(cause);
    const error = (await GatewayClient.get("/v1/x").catch((e: unknown) => e)) as GatewayUnreachableError;
    expect(error).toBeInstanceOf(GatewayUnreachableError);
    expect(error.name).toBe("GatewayUnreachableError");
    expect(error.base).toBe(MAIN);
    expect(error.cause).toBe(cause);
    expect(error.message).toBe(
      "Could not reach https://gw.example — the request never completed. Check your connection, and whether a firewall, VPN or DNS filter is blocking that host.",
    );
  });

  it.each([
    [500, '{"detail":"Agent limit reached"}', "application/json", "Agent limit reached"],
    [422, '{"detail":[{"msg":"field required"}]}', "application/json", '[{"msg":"field required"}]'],
    [400, '{"error":"x"}', "application/json", "Gateway error (400)"],
    [502, "<html><body>Bad gateway</body></html>", "text/html", "Gateway error (502)"],
    [404, undefined, "application/json", "Gateway error (404)"],
  ])("status %i with body %s raises a plain error", async (status, body, type, message) => {
    fetchMock.mockResolvedValueOnce(answer(status, body, type));
    const error = (await GatewayClient.request("/v1/x", "POST", {}).catch((e: unknown) => e)) as Error;
    expect(error.constructor).toBe(Error);
    expect(error.message).toBe(message);
  });

  it.each([401, 403])("%i with the token still stored ends the session", async (status) => {
    fetchMock.mockResolvedValueOnce(answer(status, '{"detail":"expired"}'));
    await expect(GatewayClient.get("/v1/x")).rejects.toThrow(
      new GatewayAuthError("Gateway session expired — please log in again"),
    );
    expect([localStorage.getItem(GW_JWT_KEY), localStorage.getItem(GW_JWT_EXPIRY_KEY)]).toEqual([null, null]);
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
    expect(readDaemonConfig().gatewayUrl).toBe(MAIN);
  });

  it.each([401, 403])("%i answering an older token keeps a session signed in meanwhile", async (status) => {
    fetchMock.mockImplementationOnce(async () => {
      storeSessionToken("jwt-newer");
      return answer(status);
    });
    await expect(GatewayClient.get("/v1/x")).rejects.toBeInstanceOf(GatewayAuthError);
    expect(localStorage.getItem(GW_JWT_KEY)).toBe("jwt-newer");
    expect(readDaemonConfig().gatewayJwt).toBe("jwt-newer");
  });

  it("a 401 to a request sent with the settings copy clears the copy", async () => {
    localStorage.removeItem(GW_JWT_KEY);
    fetchMock.mockResolvedValueOnce(answer(401));
    await expect(GatewayClient.get("/v1/x")).rejects.toBeInstanceOf(GatewayAuthError);
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
  });
});

describe("answers", () => {
  it.each([
    ["request", () => GatewayClient.request("/v1/x", "DELETE")],
    ["send", () => GatewayClient.send("/v1/x", "DELETE")],
  ])("a 204 to %s is a success with nothing", async (_, call) => {
    fetchMock.mockResolvedValueOnce(answer(204));
    await expect(call()).resolves.toBeUndefined();
  });

  it("an empty 200 to a deletion is a success with nothing", async () => {
    fetchMock.mockResolvedValueOnce(answer(200, ""));
    await expect(GatewayClient.send("/v1/x", "DELETE")).resolves.toBeUndefined();
  });

  it("send parses a JSON answer and fails on one that is not JSON", async () => {
    fetchMock.mockResolvedValueOnce(answer(200, '{"deleted":true}'));
    await expect(GatewayClient.send("/v1/x", "DELETE")).resolves.toEqual({ deleted: true });
    fetchMock.mockResolvedValueOnce(answer(200, "<html>", "text/html"));
    await expect(GatewayClient.send("/v1/x", "DELETE")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("get fails with the parse error on an answer that is not JSON", async () => {
    fetchMock.mockResolvedValueOnce(answer(200, "not json", "text/plain"));
    await expect(GatewayClient.get("/v1/x")).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe("the application version header", () => {
  it("is sent once telemetry knows the version", async () => {
    vi.useFakeTimers();
    try {
      telemetry.start("0.2.13");
      await GatewayClient.get("/v1/x");
      expect(Object.entries(lastCall().init.headers).slice(1)).toEqual([
        ["X-Zideve-Surface", "desktop"],
        ["X-Zideve-Session-Id", telemetry.getSessionId()],
        ["X-Zideve-App-Version", "0.2.13"],
      ]);
    } finally {
      telemetry.stop();
      vi.useRealTimers();
    }
  });
});
