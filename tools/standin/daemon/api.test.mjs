// The HTTP API over the in-memory state: bearer rules, every resource's round trip, installs, CORS
// and injected failures.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe } from "node:test";
import { getJson, it, startDaemon, TOKEN } from "./testkit.mjs";

let d;
before(async () => {
  d = await startDaemon({
    shellExecPolicy: "deny",
    mcpServers: [
      { name: "playwright", enabled: true, command: "npx" },
      { name: "my files", enabled: false },
      "not an entry",
    ],
  });
});
beforeEach(() => fetch(`${d.base}/__control/reset`, { method: "POST" }));
after(() => d.close());

const bearer = (token = TOKEN) => ({ Authorization: `Bearer ${token}` });
const JSON_TYPE = { "Content-Type": "application/json" };
const get = (path, headers = {}) => getJson(`${d.base}${path}`, { headers });
const post = (path, body, headers = bearer()) =>
  getJson(`${d.base}${path}`, {
    method: "POST",
    headers: { ...JSON_TYPE, ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
const patch = (body, headers = bearer()) =>
  getJson(`${d.base}/config/daemon`, {
    method: "PATCH",
    headers: { ...JSON_TYPE, ...headers },
    body: JSON.stringify(body),
  });

describe("bearer token", () => {
  const requests = [
    ["GET", "/tools", "optional"],
    ["GET", "/mcps", "optional"],
    ["GET", "/roles", "optional"],
    ["GET", "/workspace/skills", "optional"],
    ["GET", "/config/daemon", "required"],
    ["PATCH", "/config/daemon", "required", { shell_exec_policy: "allow" }],
    ["POST", "/mcps/playwright/enable", "required"],
    ["POST", "/mcps/playwright/disable", "required"],
    ["POST", "/roles/researcher/load", "required"],
    ["POST", "/roles/unload", "required"],
    ["POST", "/workspace/install", "required", { type: "skill", name: "x", package_format: "single", content: "c" }],
  ];
  it("reads are open, changes and settings need the token, a wrong token is always refused", async () => {
    for (const [method, path, auth, body] of requests) {
      const send = (headers) =>
        getJson(`${d.base}${path}`, {
          method,
          headers: { ...JSON_TYPE, ...headers },
          body: body && JSON.stringify(body),
        });
      const cases = [
        [{}, auth === "optional" ? 200 : 401],
        [bearer("wrong"), 401],
        [{ Authorization: "Basic abc" }, 401],
        [bearer(), 200],
      ];
      for (const [headers, status] of cases) {
        const res = await send(headers);
        assert.equal(res.status, status, `${method} ${path} with ${JSON.stringify(headers)}`);
        if (status === 401) assert.equal(res.body.detail, "Not authenticated");
      }
    }
  });
});

describe("resources", () => {
  it("GET /tools lists every tool with its fields and the count", async () => {
    const { status, body } = await get("/tools");
    assert.equal(status, 200);
    assert.equal(body.count, body.tools.length);
    for (const t of body.tools) {
      assert.deepEqual(Object.keys(t).sort(), ["available", "description", "name", "requires_env", "toolset"]);
    }
    const gateway = body.tools.find((t) => t.toolset === "gateway");
    assert.match(gateway.name, /^[a-z]+__[a-z_]+$/);
    assert.equal(gateway.available, false);
    assert.ok(body.tools.some((t) => t.toolset === "terminal"));
  });

  it("the seeded list covers every kind of group the dashboard draws", async () => {
    const { tools } = (await get("/tools")).body;
    const toolsets = new Set(tools.map((t) => t.toolset));
    for (const known of [
      "file",
      "web",
      "memory",
      "todo",
      "cron",
      "learning",
      "clarify",
      "utility",
      "mcp",
      "skills",
      "desktop",
    ]) {
      assert.ok(toolsets.has(known), known);
    }
    // Toolsets without a colour of their own, connectors, a plain gateway tool, and tools that are not available.
    for (const other of ["terminal", "browser", "gateway"]) assert.ok(toolsets.has(other), other);
    const connectors = new Set(tools.filter((t) => /^[a-z]+__/.test(t.name)).map((t) => t.name.split("__")[0]));
    assert.ok(connectors.size >= 2);
    assert.ok(tools.some((t) => t.toolset === "gateway" && !t.name.includes("__")));
    assert.ok(tools.some((t) => t.available && t.toolset === "gateway"));
    assert.ok(tools.some((t) => !t.available && t.requires_env.length > 0 && t.toolset !== "gateway"));
    assert.equal(new Set(tools.map((t) => t.name)).size, tools.length, "names are unique");
  });

  it("the control path replaces the tool list until reset, and refuses malformed lists", async () => {
    const mine = [{ name: "only", description: "d", toolset: "file", available: true, requires_env: ["K"] }];
    const set = (body) => post("/__control/tools", body, {});
    assert.deepEqual(await set({ tools: mine }).then((r) => [r.status, r.body]), [200, { count: 1 }]);
    assert.deepEqual((await get("/tools")).body, { tools: mine, count: 1 });
    for (const bad of [
      {},
      { tools: "x" },
      { tools: [{ name: "n" }] },
      { tools: [{ ...mine[0], requires_env: [1] }] },
      { tools: [null] },
    ]) {
      const res = await set(bad);
      assert.equal(res.status, 422, JSON.stringify(bad));
    }
    assert.deepEqual((await get("/tools")).body.tools, mine);
    await post("/__control/reset", undefined, {});
    assert.ok((await get("/tools")).body.count > 1);
  });

  it("the shell policy starts from the configuration and changes by PATCH; a bad value is refused", async () => {
    assert.equal((await get("/config/daemon", bearer())).body.shell_exec_policy, "deny");
    for (const policy of ["allow", "require_approval", "deny"]) {
      assert.equal((await patch({ shell_exec_policy: policy })).status, 200);
      assert.equal((await get("/config/daemon", bearer())).body.shell_exec_policy, policy);
    }
    for (const body of [{ shell_exec_policy: "sometimes" }, {}, { shell_exec_policy: null }]) {
      const res = await patch(body);
      assert.equal(res.status, 422);
      assert.match(res.body.detail, /shell_exec_policy must be one of/);
    }
    const notJson = await getJson(`${d.base}/config/daemon`, {
      method: "PATCH",
      headers: { ...JSON_TYPE, ...bearer() },
      body: "{",
    });
    assert.equal(notJson.status, 422);
    assert.equal((await get("/config/daemon", bearer())).body.shell_exec_policy, "deny");
  });

  it("MCP servers come from the configuration and are enabled and disabled by name (percent-encoded)", async () => {
    assert.deepEqual((await get("/mcps")).body.mcps, [
      { name: "playwright", enabled: true, connected: true },
      { name: "my files", enabled: false, connected: false },
    ]);
    assert.equal((await post("/mcps/my%20files/enable")).status, 200);
    assert.equal((await post("/mcps/playwright/disable")).status, 200);
    assert.deepEqual((await get("/mcps")).body.mcps, [
      { name: "playwright", enabled: false, connected: false },
      { name: "my files", enabled: true, connected: true },
    ]);
    const unknown = await post("/mcps/nothing/enable");
    assert.equal(unknown.status, 404);
    assert.match(unknown.body.detail, /nothing/);
  });

  it("one role is loaded at a time and unload clears it", async () => {
    await post("/workspace/install", { type: "role", name: "editor", package_format: "single", content: "You edit." });
    const active = async () => (await get("/roles")).body.roles.filter((r) => r.active).map((r) => r.name);
    assert.deepEqual(await active(), []);
    await post("/roles/researcher/load");
    assert.deepEqual(await active(), ["researcher"]);
    await post("/roles/editor/load");
    assert.deepEqual(await active(), ["editor"]);
    assert.equal((await post("/roles/nobody/load")).status, 404);
    assert.deepEqual(await active(), ["editor"]);
    await post("/roles/unload");
    assert.deepEqual(await active(), []);
  });
});

describe("POST /workspace/install", () => {
  const refused = [
    [{ type: "plugin", name: "a", package_format: "single", content: "c" }, /type must be one of/],
    [{ type: "skill", name: " ", package_format: "single", content: "c" }, /name is required/],
    [{ type: "skill", name: "a", package_format: "zip", content: "c" }, /package_format must be one of/],
    [{ type: "skill", name: "a", package_format: "single" }, /exactly one of/],
    [
      { type: "skill", name: "a", package_format: "single", content: "c", download_url: "https://x/a.zip" },
      /exactly one of/,
    ],
    [{ type: "skill", name: "a", package_format: "bundle", content: "c" }, /bundle needs download_url/],
    [
      { type: "skill", name: "a", package_format: "single", download_url: "https://x/a" },
      /single-file package needs content/,
    ],
    [{ type: "mcp", name: "a", package_format: "bundle", download_url: "file:///etc/passwd" }, /http or https/],
    [{ type: "skill", name: "git-helper", package_format: "single", content: "c" }, /already installed/],
  ];
  it("refuses malformed requests with a detail and changes nothing", async () => {
    for (const [body, detail] of refused) {
      const res = await post("/workspace/install", body);
      assert.ok([409, 422].includes(res.status), JSON.stringify(body));
      assert.match(res.body.detail, detail);
    }
    assert.deepEqual((await get("/workspace/skills")).body.skills, ["git-helper"]);
    assert.deepEqual((await get("/__control/state")).body.installs, []);
  });

  it("installs each type into its list and records the gateway token when one is sent", async () => {
    const skill = await post(
      "/workspace/install",
      { type: "skill", name: "pdf-summarizer", package_format: "single", content: "---\nname: pdf-summarizer\n---\n" },
      { ...bearer(), "X-Gateway-Jwt": "jwt-123" },
    );
    assert.equal(skill.status, 200);
    assert.equal(skill.body.published, true);
    await post("/workspace/install", {
      type: "mcp",
      name: "fetch",
      package_format: "bundle",
      download_url: "http://127.0.0.1:1/fetch.zip",
    });
    await post("/workspace/install", { type: "role", name: "editor", package_format: "single", content: "You edit." });

    assert.deepEqual((await get("/workspace/skills")).body.skills, ["git-helper", "pdf-summarizer"]);
    assert.deepEqual((await get("/mcps")).body.mcps.at(-1), { name: "fetch", enabled: true, connected: true });
    assert.deepEqual((await get("/roles")).body.roles.at(-1), { name: "editor", active: false });
    const installs = (await get("/__control/state")).body.installs;
    assert.deepEqual(
      installs.map((i) => [i.name, i.gateway_jwt]),
      [
        ["pdf-summarizer", "jwt-123"],
        ["fetch", null],
        ["editor", null],
      ],
    );
  });
});

describe("CORS", () => {
  const preflight = (origin, path = "/config/daemon") =>
    fetch(`${d.base}${path}`, {
      method: "OPTIONS",
      headers: {
        Origin: origin,
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers": "authorization,content-type,x-gateway-jwt",
      },
    });

  it("answers the app's origins and loopback pages, and no other origin", async () => {
    for (const origin of ["zudodure-app://localhost", "http://127.0.0.1:4173", "http://localhost:5173"]) {
      const res = await preflight(origin);
      assert.equal(res.status, 204);
      assert.equal(res.headers.get("access-control-allow-origin"), origin);
      assert.match(res.headers.get("access-control-allow-methods"), /\bPATCH\b/);
      const headers = res.headers.get("access-control-allow-headers").toLowerCase();
      for (const h of ["authorization", "content-type", "x-gateway-jwt"]) assert.ok(headers.includes(h), h);
    }
    for (const origin of ["https://evil.example", "http://127.0.0.1.evil.example", "zudodure-app://other"]) {
      assert.equal((await preflight(origin)).headers.get("access-control-allow-origin"), null, origin);
    }
  });

  it("the answers themselves carry the origin, failures included", async () => {
    const origin = { Origin: "zudodure-app://localhost" };
    for (const [path, headers, status] of [
      ["/tools", origin, 200],
      ["/config/daemon", origin, 401],
      ["/nowhere", origin, 404],
    ]) {
      const res = await get(path, headers);
      assert.equal(res.status, status);
      assert.equal(res.headers.get("access-control-allow-origin"), "zudodure-app://localhost");
    }
  });
});

describe("routing and injected failures", () => {
  it("an unknown path is 404 and a known path with another method is 405", async () => {
    assert.equal((await get("/nowhere")).status, 404);
    const res = await getJson(`${d.base}/tools`, { method: "POST", headers: bearer() });
    assert.equal(res.status, 405);
    assert.equal(res.headers.get("allow"), "GET");
  });

  it("a fault answers its status the given number of times, with {detail} or a body that is not JSON", async () => {
    const fault = (body) => post("/__control/fault", body, {});
    assert.equal(
      (await fault({ method: "GET", path: "/roles", status: 404, detail: "no roles here", times: 2 })).status,
      200,
    );
    assert.equal((await fault({ method: "POST", path: "/workspace/install", status: 500 })).status, 200);
    for (let i = 0; i < 2; i++)
      assert.deepEqual(await get("/roles").then((r) => [r.status, r.body]), [404, { detail: "no roles here" }]);
    assert.equal((await get("/roles")).status, 200);
    const install = await post("/workspace/install", {
      type: "skill",
      name: "z",
      package_format: "single",
      content: "c",
    });
    assert.deepEqual([install.status, install.body], [500, "Internal Server Error"]);
    assert.equal((await get("/workspace/skills")).body.skills.includes("z"), false);
    const malformed = [
      { method: "PUT", path: "/x", status: 500 },
      { method: "GET", path: "x", status: 500 },
      { method: "GET", path: "/x", status: 42 },
    ];
    for (const bad of malformed) {
      assert.equal((await fault(bad)).status, 422, JSON.stringify(bad));
    }
  });

  it("reset brings back the seeded state", async () => {
    await patch({ shell_exec_policy: "allow" });
    await post("/mcps/playwright/disable");
    await post("/__control/reset", undefined, {});
    assert.equal((await get("/config/daemon", bearer())).body.shell_exec_policy, "deny");
    assert.equal((await get("/mcps")).body.mcps[0].enabled, true);
  });
});
