// The stand-in gateway's account pages: quests and their unlocking, file lifetimes, secrets, and the
// control hook that replaces a part of the state. node --test tools/standin/gateway/account.test.mjs
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createGateway } from "./server.mjs";

let gateway;
let main;
let token;

const sendAs = (bearer) => (method, path, body) =>
  fetch(main + path, {
    method,
    headers: {
      Authorization: `Bearer ${bearer}`,
      ...(body === undefined ? {} : { "Content-Type": "application/json" }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
const send = (method, path, body) => sendAs(token)(method, path, body);
const getJson = async (path) => (await send("GET", path)).json();
const putState = (key, value) =>
  fetch(`${main}/__control/state/${key}`, {
    method: "PUT",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(value),
  });

before(async () => {
  gateway = createGateway();
  ({ main } = await gateway.listen({ port: 0, mcpPort: 0 }));
});
after(() => gateway.close());
beforeEach(async () => {
  await fetch(main + "/__control/reset", { method: "POST" });
  token = (await (await fetch(main + "/__control/token", { method: "POST" })).json()).access_token;
});

const objective = (track, key) => track.quests.flatMap((q) => q.objectives).find((o) => o.key === key);

describe("quests", () => {
  it("keeps a locked quest's reward: the claim answers the objective's status and collects nothing", async () => {
    const res = await send("POST", "/v1/quests/install-skill/claim");
    assert.equal(res.status, 200);
    assert.equal((await res.json()).status, "completed");
    const track = await getJson("/v1/quests");
    assert.equal(objective(track, "install-skill").status, "completed");
    assert.equal(track.credits_available, 100);
  });

  it("completes a quest once every objective is collected and opens the next", async () => {
    const track = await getJson("/v1/quests");
    const five = objective(track, "five-chats");
    Object.assign(five, { status: "completed", progress: 5 });
    await putState("quests", track);
    for (const key of ["first-chat", "five-chats"])
      assert.equal((await (await send("POST", `/v1/quests/${key}/claim`)).json()).status, "claimed");
    const after = await getJson("/v1/quests");
    assert.deepEqual(
      after.quests.map((q) => q.status),
      ["completed", "open", "locked"],
    );
    assert.equal((await getJson("/v1/usage/credits")).credit_balance, 25000 + 100 + 300);
    assert.equal((await (await send("POST", "/v1/quests/install-skill/claim")).json()).status, "claimed");
  });

  it("counts a check-in once a day, continuing yesterday's streak", async () => {
    const before = await getJson("/v1/quests");
    assert.equal(before.last_checkin_on, new Date(Date.now() - 86_400_000).toISOString().slice(0, 10));
    await send("POST", "/v1/quests/checkin");
    await send("POST", "/v1/quests/checkin");
    const track = await getJson("/v1/quests");
    assert.equal(track.checkin_streak, before.checkin_streak + 1);
    assert.equal(track.last_checkin_on, new Date().toISOString().slice(0, 10));
  });
});

describe("files and secrets", () => {
  it("keeps every file thirty days after it was added", async () => {
    const ticket = await (
      await send("POST", "/v1/files", { filename: "a.txt", content_type: "text/plain", size: 1 })
    ).json();
    await fetch(ticket.upload_url, { method: "PUT", body: "x" });
    await send("POST", `/v1/files/${ticket.file_id}/complete`);
    const { files } = await getJson("/v1/files");
    assert.ok(files.length > 1);
    for (const f of files)
      assert.equal(Date.parse(f.expires_at) - Date.parse(f.created_at), 30 * 86_400_000, f.filename);
    for (const f of files.filter((f) => f.file_id !== ticket.file_id)) {
      const { download_url: link } = await getJson(`/v1/files/${f.file_id}/download`);
      assert.equal((await (await fetch(link)).arrayBuffer()).byteLength, f.size, f.filename);
    }
  });

  it("refuses field values that are not texts", async () => {
    const res = await send("POST", "/v1/secrets", { name: "x", service: "x", fields: { A: 1 } });
    assert.deepEqual([res.status, await res.json()], [422, { detail: "field values must be texts" }]);
  });
});

describe("replacing a part of the state", () => {
  it("sets the budget, and files from records with their content", async () => {
    assert.equal(
      (await putState("budget", { plan_name: "Free", credits_limit: null, monthly_credits_used: 10 })).status,
      200,
    );
    assert.deepEqual(await getJson("/v1/usage/budget"), {
      plan_name: "Free",
      credits_limit: null,
      monthly_credits_used: 10,
      monthly_credits_remaining: 0,
      credits_exhausted: false,
    });
    const record = {
      file_id: "00000000-0000-4000-8000-000000000001",
      filename: "n.txt",
      content_type: "text/plain",
      size: 2,
      created_by: "user",
      created_at: new Date().toISOString(),
      expires_at: new Date().toISOString(),
    };
    await putState("files", [{ ...record, content: "hi" }]);
    assert.deepEqual((await getJson("/v1/files")).files, [record]);
    const { download_url: link } = await getJson(`/v1/files/${record.file_id}/download`);
    assert.equal(await (await fetch(link)).text(), "hi");
  });

  it("refuses an unknown part", async () => {
    assert.equal((await putState("nothing", {})).status, 404);
  });
});

describe("a second account", () => {
  const tokenOf = async (email) =>
    (
      await (
        await fetch(main + "/__control/token", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ email }),
        })
      ).json()
    ).access_token;
  it("signs in with its password and lists, adds, starts and deletes only agents of its own", async () => {
    const login = await fetch(main + "/auth/login", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "second@zudodure.test", password: "demo-password" }),
    });
    assert.equal(login.status, 200);
    const second = sendAs((await login.json()).access_token);
    const demo = sendAs(await tokenOf("demo@zudodure.test"));
    const ids = async (send) => (await (await send("GET", "/v1/agents")).json()).map((a) => a.id);

    assert.deepEqual(await ids(second), ["agt-second-local-0001", "agt-second-remote-0002"]);
    assert.deepEqual(await ids(demo), ["agt-research-0001", "agt-inbox-0002"]);
    const created = await (await second("POST", "/v1/agents", { type: "local", label: "Spare" })).json();
    assert.equal((await ids(second)).at(-1), created.id);
    assert.ok(!(await ids(demo)).includes(created.id));
    assert.equal((await demo("POST", "/v1/agents/agt-second-remote-0002/stop")).status, 404);
    assert.equal((await second("POST", "/v1/agents/agt-second-remote-0002/stop")).status, 200);
    assert.equal((await second("DELETE", `/v1/agents/${created.id}`)).status, 204);
    assert.deepEqual(await ids(second), ["agt-second-local-0001", "agt-second-remote-0002"]);
  });
});
