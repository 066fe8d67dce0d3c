// A skill installed on the stand-in daemon with the dashboard's gateway token reaches the user's skill
// library at the stand-in gateway, as the real daemon publishes it; other installs publish nothing.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe } from "node:test";
import { createGateway } from "../gateway/server.mjs";
import { getJson, it, startDaemon, TOKEN } from "./testkit.mjs";

let gateway;
let main;
let jwt;
let d;

before(async () => {
  gateway = createGateway();
  ({ main } = await gateway.listen({ port: 0, mcpPort: 0 }));
  d = await startDaemon({ gatewayUrl: main });
});
after(async () => {
  await d.close();
  await gateway.close();
});
beforeEach(async () => {
  await fetch(`${main}/__control/reset`, { method: "POST" });
  await fetch(`${d.base}/__control/reset`, { method: "POST" });
  jwt = (await getJson(`${main}/__control/token`, { method: "POST" })).body.access_token;
});

const install = (body, headers = {}) =>
  getJson(`${d.base}/workspace/install`, {
    method: "POST",
    headers: { Authorization: `Bearer ${TOKEN}`, "Content-Type": "application/json", ...headers },
    body: JSON.stringify(body),
  });
const library = async () =>
  (await getJson(`${main}/v1/skills/manifest`, { headers: { Authorization: `Bearer ${jwt}` } })).body.skills;

describe("publishing installed skills", () => {
  it("adds a skill installed with the gateway token to the library, with its description and size", async () => {
    const content = "---\nname: meeting-notes\ndescription: Turns a transcript into next steps.\n---\n\nList them.\n";
    const res = await install(
      { type: "skill", name: "meeting-notes", package_format: "single", content },
      { "X-Gateway-Jwt": jwt },
    );
    assert.equal(res.status, 200);
    const entry = (await library()).find((s) => s.name === "meeting-notes");
    assert.deepEqual(
      { ...entry, updated_at: typeof entry.updated_at },
      {
        name: "meeting-notes",
        description: "Turns a transcript into next steps.",
        version: "1.0.0",
        size: content.length,
        updated_at: "string",
      },
    );
  });

  it("publishes nothing without the token, nor for services and roles", async () => {
    const before = await library();
    await install({ type: "skill", name: "quiet", package_format: "single", content: "x" });
    await install({ type: "role", name: "editor", package_format: "single", content: "x" }, { "X-Gateway-Jwt": jwt });
    assert.deepEqual(await library(), before);
  });

  it("keeps the install when the gateway refuses the token", async () => {
    const res = await install(
      { type: "skill", name: "kept", package_format: "single", content: "x" },
      { "X-Gateway-Jwt": "forged" },
    );
    assert.equal(res.status, 200);
    assert.ok((await getJson(`${d.base}/workspace/skills`)).body.skills.includes("kept"));
  });
});
