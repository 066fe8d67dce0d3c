import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DAEMON_CONFIG_KEY, GW_JWT_EXPIRY_KEY, GW_JWT_KEY } from "../settings/keys";
import {
  daemonHttpBase,
  getDaemonTools,
  getShellExecPolicy,
  installIntoWorkspace,
  loadRole,
  refreshMarketDaemonState,
  setMcpEnabled,
  setShellExecPolicy,
  unloadRole,
} from "./daemonHttp";

const address = { url: "ws://127.0.0.1:8765/ws", token: "dtok" };
const BASE = "http://127.0.0.1:8765";
const NOW = Date.parse("2026-12-12T12:00:00.000Z");

type Reply = { status?: number; body?: unknown } | Error;
/** Answers by path; records every request with its headers as a plain object. */
function serve(replies: Record<string, Reply>) {
  const calls: { url: string; method: string; headers: Record<string, string>; body?: string }[] = [];
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    calls.push({
      url,
      method: init?.method ?? "GET",
      headers: Object.fromEntries(new Headers(init?.headers).entries()),
      body: init?.body as string | undefined,
    });
    const reply = replies[url.slice(BASE.length)] ?? { status: 404, body: { detail: "Not Found" } };
    if (reply instanceof Error) throw reply;
    const text = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body ?? {});
    return new Response(text, { status: reply.status ?? 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return calls;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("daemonHttpBase", () => {
  it.each([
    ["ws://127.0.0.1:8765/ws", "http://127.0.0.1:8765"],
    ["wss://127.0.0.1:8443/ws", "https://127.0.0.1:8443"],
    ["ws://127.0.0.1:8765/ws/", "http://127.0.0.1:8765/ws/"],
    ["ws://h:1/api/ws", "http://h:1/api"],
    ["http://127.0.0.1:9000/x", "http://127.0.0.1:9000/x"],
    ["http://127.0.0.1:9000/ws", "http://127.0.0.1:9000"],
    ["ws://h/ws/ws", "http://h/ws"],
    ["xws://h/wsx", "xws://h/wsx"],
  ])("%s → %s", (url, base) => expect(daemonHttpBase(url)).toBe(base));
});

describe("headers", () => {
  const install = { type: "skill", name: "s", package_format: "single", content: "x" } as const;
  it.each([
    ["tools for the Tools page", () => getDaemonTools(address, false), "GET", "/tools", {}],
    [
      "tools for the chat command",
      () => getDaemonTools(address, true),
      "GET",
      "/tools",
      { authorization: "Bearer dtok" },
    ],
    ["policy read", () => getShellExecPolicy(address), "GET", "/config/daemon", { authorization: "Bearer dtok" }],
    [
      "policy change",
      () => setShellExecPolicy(address, "deny"),
      "PATCH",
      "/config/daemon",
      { authorization: "Bearer dtok", "content-type": "application/json" },
    ],
    [
      "MCP enable",
      () => setMcpEnabled(address, "fs", true),
      "POST",
      "/mcps/fs/enable",
      { authorization: "Bearer dtok", "content-type": "application/json" },
    ],
    [
      "MCP disable",
      () => setMcpEnabled(address, "fs", false),
      "POST",
      "/mcps/fs/disable",
      { authorization: "Bearer dtok", "content-type": "application/json" },
    ],
    [
      "role load",
      () => loadRole(address, "coder"),
      "POST",
      "/roles/coder/load",
      { authorization: "Bearer dtok", "content-type": "application/json" },
    ],
    [
      "role unload",
      () => unloadRole(address),
      "POST",
      "/roles/unload",
      { authorization: "Bearer dtok", "content-type": "application/json" },
    ],
    [
      "install without a gateway token",
      () => installIntoWorkspace(address, install),
      "POST",
      "/workspace/install",
      { authorization: "Bearer dtok", "content-type": "application/json" },
    ],
  ])("%s", async (_name, call, method, path, headers) => {
    const calls = serve({ [path]: { body: { tools: [], count: 0, shell_exec_policy: "allow" } } });
    await call();
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ url: BASE + path, method, headers });
  });

  it("Market reads go without a token", async () => {
    const calls = serve({});
    await refreshMarketDaemonState(address);
    expect(calls.map((c) => [c.url, c.headers])).toEqual([
      [`${BASE}/mcps`, {}],
      [`${BASE}/roles`, {}],
      [`${BASE}/workspace/skills`, {}],
    ]);
  });

  it("percent-encodes MCP server and role names", async () => {
    const calls = serve({});
    await setMcpEnabled(address, "my server/v2", true);
    await loadRole(address, "a?b#c");
    expect(calls.map((c) => c.url)).toEqual([`${BASE}/mcps/my%20server%2Fv2/enable`, `${BASE}/roles/a%3Fb%23c/load`]);
  });

  it.each([
    [
      "a valid stored token",
      () => {
        localStorage.setItem(GW_JWT_KEY, "stored");
        localStorage.setItem(GW_JWT_EXPIRY_KEY, new Date(NOW + 3_600_000).toISOString());
      },
      "stored",
    ],
    [
      "the settings copy",
      () => localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayJwt: "copy" })),
      "copy",
    ],
    [
      "the copy when the stored token has lapsed",
      () => {
        localStorage.setItem(GW_JWT_KEY, "stored");
        localStorage.setItem(GW_JWT_EXPIRY_KEY, new Date(NOW + 30_000).toISOString());
        localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayJwt: "copy" }));
      },
      "copy",
    ],
  ])("install sends X-Gateway-Jwt with %s", async (_name, arrange, token) => {
    arrange();
    const calls = serve({ "/workspace/install": { body: {} } });
    await installIntoWorkspace(address, { type: "skill", name: "s", package_format: "single", content: "x" });
    expect(calls[0].headers["x-gateway-jwt"]).toBe(token);
  });
});

describe("bodies and failures", () => {
  it.each([
    [
      { type: "mcp", name: "m", package_format: "bundle", download_url: "https://cdn.test/m.zip" } as const,
      '{"type":"mcp","name":"m","package_format":"bundle","download_url":"https://cdn.test/m.zip"}',
    ],
    [
      { type: "skill", name: "s", package_format: "single", content: "# Skill\n" } as const,
      '{"type":"skill","name":"s","package_format":"single","content":"# Skill\\n"}',
    ],
  ])("install body %#", async (request, raw) => {
    const calls = serve({ "/workspace/install": { body: {} } });
    await installIntoWorkspace(address, request);
    expect(calls[0].body).toBe(raw);
  });

  it.each([
    [{ status: 500, body: { detail: "disk full" } }, "disk full"],
    [{ status: 500, body: "oops" }, "Install failed: HTTP 500"],
    [{ status: 422, body: { detail: [{ msg: "bad" }] } }, "Install failed: HTTP 422"],
  ])("an install refused with %j reports %s", async (reply, message) => {
    serve({ "/workspace/install": reply });
    await expect(
      installIntoWorkspace(address, { type: "role", name: "r", package_format: "single", content: "" }),
    ).rejects.toThrow(message);
  });

  it("tools: a failure status becomes HTTP and the code; a failed connection passes through", async () => {
    serve({ "/tools": { status: 503 } });
    await expect(getDaemonTools(address, false)).rejects.toThrow(/^HTTP 503$/);
    serve({ "/tools": new TypeError("Failed to fetch") });
    await expect(getDaemonTools(address, true)).rejects.toThrow("Failed to fetch");
    const tools = {
      tools: [{ name: "read", description: "d", toolset: "file", available: true, requires_env: [] }],
      count: 1,
    };
    serve({ "/tools": { body: tools } });
    await expect(getDaemonTools(address, false)).resolves.toEqual(tools);
  });

  it("tools: entries the views cannot use are left out, missing fields read as empty, a list is required", async () => {
    const good = { name: "read", description: "d", toolset: "file", available: true, requires_env: ["K"] };
    serve({
      "/tools": {
        body: {
          tools: [
            good,
            null,
            "x",
            { name: "" },
            { name: 5 },
            { name: "bare" },
            { name: "odd", available: "yes", requires_env: ["A", 1, null] },
          ],
        },
      },
    });
    await expect(getDaemonTools(address, false)).resolves.toEqual({
      tools: [
        good,
        { name: "bare", description: "", toolset: "", available: false, requires_env: [] },
        { name: "odd", description: "", toolset: "", available: false, requires_env: ["A"] },
      ],
      count: 3,
    });
    for (const body of [{}, { tools: "many" }, null, [good]]) {
      serve({ "/tools": { body } });
      await expect(getDaemonTools(address, false)).rejects.toThrow("The daemon's answer holds no tool list");
    }
  });

  it.each([
    ["a failure status", { status: 500, body: { shell_exec_policy: "allow" } }, null],
    ["a failed connection", new TypeError("refused"), null],
    ["an unreadable answer", { body: "<html>" }, null],
    ["an empty policy", { body: { shell_exec_policy: "" } }, null],
    ["no policy", { body: {} }, null],
    ["a policy that is not text", { body: { shell_exec_policy: 3 } }, null],
    ["a policy the page does not know", { body: { shell_exec_policy: "sometimes" } }, "sometimes"],
    ["a policy", { body: { shell_exec_policy: "require_approval", other: 1 } }, "require_approval"],
  ])("policy read with %s", async (_name, reply, policy) => {
    serve({ "/config/daemon": reply });
    await expect(getShellExecPolicy(address)).resolves.toBe(policy);
  });

  it("policy change: body, success only on 2xx", async () => {
    const calls = serve({ "/config/daemon": { body: {} } });
    await setShellExecPolicy(address, "require_approval");
    expect(calls[0].body).toBe('{"shell_exec_policy":"require_approval"}');
    serve({ "/config/daemon": { status: 403 } });
    await expect(setShellExecPolicy(address, "allow")).rejects.toThrow(/^HTTP 403$/);
  });

  it("toggles ignore the answer's status but let a failed connection through", async () => {
    serve({ "/mcps/x/enable": { status: 500 } });
    await expect(setMcpEnabled(address, "x", true)).resolves.toBeUndefined();
    serve({ "/roles/unload": new TypeError("refused") });
    await expect(unloadRole(address)).rejects.toThrow("refused");
  });
});

describe("Market refresh", () => {
  const full = {
    "/mcps": { body: { mcps: [{ name: "fs", enabled: true, connected: false, extra: 1 }] } },
    "/roles": { body: { roles: [{ name: "coder", active: true, extra: 2 }] } },
    "/workspace/skills": { body: { skills: ["a", "b"] } },
  };

  it("copies the three lists when all succeed", async () => {
    serve(full);
    await expect(refreshMarketDaemonState(address)).resolves.toEqual({
      mcps: [{ name: "fs", enabled: true, connected: false }],
      roles: [{ name: "coder", active: true }],
      skills: new Set(["a", "b"]),
    });
  });

  it.each([
    [
      "a 404 for roles empties the roles only",
      { "/roles": { status: 404 } },
      { roles: [], mcps: [{ name: "fs", enabled: true, connected: false }] },
    ],
    [
      "a missing list counts as empty",
      { "/mcps": { body: {} } },
      { mcps: [], roles: [{ name: "coder", active: true }] },
    ],
    [
      "entries that cannot be read are left out, and the rest of the refresh is kept",
      {
        "/mcps": { body: { mcps: [null, { name: "fs", enabled: "yes" }, { enabled: true }] } },
        "/workspace/skills": { body: { skills: ["a", null, 3] } },
      },
      { mcps: [{ name: "fs", enabled: false, connected: false }], roles: [{ name: "coder", active: true }] },
    ],
  ])("%s", async (_name, override, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    serve({ ...full, ...override });
    await expect(refreshMarketDaemonState(address)).resolves.toMatchObject(expected);
  });

  it.each([
    ["a daemon that is not running", { "/mcps": new TypeError("refused") }],
    ["a success answer that is not JSON", { "/workspace/skills": { body: "<html>" } }],
  ])("is dropped whole for %s", async (_name, override) => {
    serve({ ...full, ...override });
    await expect(refreshMarketDaemonState(address)).resolves.toBeNull();
  });
});
