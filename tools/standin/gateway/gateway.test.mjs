// Tests of the stand-in cloud gateway itself: node --test tools/standin/gateway/*.test.mjs
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { createGateway } from "./server.mjs";

let gateway;
let main;
let mcp;
let token;

const json = (value) => ({
  method: "POST",
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify(value),
});
const authed = (init = {}) => ({ ...init, headers: { ...(init.headers ?? {}), Authorization: `Bearer ${token}` } });
const control = async (path, init) => (await fetch(main + path, init)).json();

async function readEvents(response) {
  const text = await response.text();
  return text
    .split("\n\n")
    .flatMap((block) => block.split("\n"))
    .filter((line) => line.startsWith("data:"))
    .map((line) => JSON.parse(line.slice(5)));
}

before(async () => {
  gateway = createGateway();
  ({ main, mcp } = await gateway.listen({ port: 0, mcpPort: 0 }));
});
after(() => gateway.close());
beforeEach(async () => {
  await control("/__control/reset", { method: "POST" });
  token = (await control("/__control/token", { method: "POST" })).access_token;
});

describe("password sign-in", () => {
  it("answers a JWT whose payload carries the user id in sub", async () => {
    const res = await fetch(main + "/auth/login", json({ email: "Demo@zudodure.test", password: "demo-password" }));
    assert.equal(res.status, 200);
    const { access_token: jwt } = await res.json();
    const payload = JSON.parse(Buffer.from(jwt.split(".")[1], "base64url").toString());
    assert.equal(payload.sub, "3f9b2c1e-7a4d-4e8f-9b21-0c5d6e7f8a90");
    assert.ok(payload.exp > payload.iat);
    assert.equal((await fetch(main + "/v1/agents", { headers: { Authorization: `Bearer ${jwt}` } })).status, 200);
  });

  for (const [email, password, status, detail] of [
    ["demo@zudodure.test", "wrong", 401, "Invalid email or password"],
    ["inactive@zudodure.test", "demo-password", 403, "This account is deactivated."],
  ]) {
    it(`refuses ${email} / ${password} with ${status}`, async () => {
      const res = await fetch(main + "/auth/login", json({ email, password }));
      assert.equal(res.status, status);
      assert.deepEqual(await res.json(), { detail });
    });
  }

  it("refuses the API without a token, with a forged one and with an expired one", async () => {
    const expired = (await control("/__control/token", json({ expiresInSeconds: -10 }))).access_token;
    for (const header of [undefined, "Bearer abc.def.ghi", `Bearer ${token.slice(0, -2)}xx`, `Bearer ${expired}`]) {
      const res = await fetch(main + "/v1/agents", { headers: header ? { Authorization: header } : {} });
      assert.equal(res.status, 401);
      assert.equal(typeof (await res.json()).detail, "string");
    }
  });
});

describe("provider sign-in with a proof key", () => {
  const verifier = randomBytes(48).toString("base64url");
  const challenge = createHash("sha256").update(verifier).digest("base64url");
  const start = (provider, query) => fetch(`${main}/auth/oauth/${provider}/start?${query}`, { redirect: "manual" });
  const returnTo = encodeURIComponent("zudodure://oauth");

  async function consent(decision) {
    const page = await (await start("google", `return_to=${returnTo}&code_challenge=${challenge}`)).text();
    const href = /id="allow" href="([^"]+)"/.exec(page)[1].replace("decision=allow", `decision=${decision}`);
    return (await fetch(main + href, { redirect: "manual" })).headers.get("location");
  }

  it("lists its providers", async () => {
    assert.deepEqual(await (await fetch(main + "/auth/oauth/providers")).json(), { providers: ["google", "github"] });
  });

  it("sends the browser back with a code that redeems once with the right verifier", async () => {
    const location = await consent("allow");
    const code = /^zudodure:\/\/oauth\/auth\/callback#code=(.+)$/.exec(location)[1];
    const wrong = await fetch(main + "/auth/oauth/redeem", json({ code, code_verifier: verifier + "x" }));
    assert.equal(wrong.status, 400);
    const right = await fetch(main + "/auth/oauth/redeem", json({ code, code_verifier: verifier }));
    assert.equal(right.status, 200);
    assert.match((await right.json()).access_token, /^ey/);
    const again = await fetch(main + "/auth/oauth/redeem", json({ code, code_verifier: verifier }));
    assert.equal(again.status, 400);
  });

  it("sends the browser back with an error when the user cancels", async () => {
    assert.equal(await consent("deny"), "zudodure://oauth/signin?error=oauth_denied");
  });

  for (const [provider, query, error] of [
    ["myspace", `return_to=${returnTo}&code_challenge=${challenge}`, "oauth_unavailable"],
    ["google", `return_to=${returnTo}`, "oauth_invalid"],
  ]) {
    it(`answers ${error} for ${provider} ${query.includes("code_challenge") ? "" : "without a challenge"}`, async () => {
      const res = await start(provider, query);
      assert.equal(res.status, 302);
      assert.equal(res.headers.get("location"), `zudodure://oauth/signin?error=${error}`);
    });
  }
});

describe("CORS", () => {
  const preflight = (origin) =>
    fetch(main + "/v1/tasks/x", {
      method: "OPTIONS",
      headers: {
        Origin: origin,
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers": "authorization,content-type,x-zideve-session-id,x-other",
      },
    });

  for (const origin of ["zudodure-app://localhost", "http://127.0.0.1:41234", "http://localhost:1420"]) {
    it(`admits ${origin}`, async () => {
      const res = await preflight(origin);
      assert.equal(res.status, 204);
      assert.equal(res.headers.get("access-control-allow-origin"), origin);
      assert.match(res.headers.get("access-control-allow-methods"), /PATCH.*DELETE/);
      const allowed = res.headers.get("access-control-allow-headers").split(", ");
      assert.ok(["authorization", "content-type", "x-zideve-session-id"].every((h) => allowed.includes(h)));
      assert.ok(!allowed.includes("x-other"));
    });
  }

  it("admits no other origin", async () => {
    const res = await preflight("https://evil.example");
    assert.equal(res.headers.get("access-control-allow-origin"), null);
  });
});

describe("routing", () => {
  it("finds no route for a path whose percent-encoding does not decode", async () => {
    const res = await fetch(main + "/v1/agents/%E0%A4%A/chat", authed(json({ message: "hi" })));
    assert.equal(res.status, 404);
    assert.deepEqual(await res.json(), { detail: "Not Found" });
  });

  it("offers the running version at the default build's update endpoint, without a token", async () => {
    const res = await fetch(main + "/dashboard/latest.json");
    assert.equal(res.status, 200);
    const manifest = await res.json();
    assert.equal(manifest.version, "0.2.13");
    assert.match(manifest.platforms["linux-x86_64"].url, /^http:\/\/127\.0\.0\.1:\d+\//);
  });
});

describe("control path", () => {
  it("logs each request with its headers as received and its raw body", async () => {
    await fetch(
      main + "/v1/secrets",
      authed({
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Zideve-Surface": "desktop" },
        body: '{"name":"n","service":"s","fields":{"b":"1","a":"2"}}',
      }),
    );
    const { requests } = await control("/__control/requests?path=/v1/secrets");
    assert.equal(requests.length, 1);
    assert.equal(requests[0].body, '{"name":"n","service":"s","fields":{"b":"1","a":"2"}}');
    const names = requests[0].headers.map(([n]) => n.toLowerCase());
    assert.ok(names.indexOf("content-type") < names.indexOf("x-zideve-surface"));
  });

  it("injects a status with a detail, or with a raw body, once by default", async () => {
    await control("/__control/faults", json({ path: "/v1/agents", status: 500, detail: "boom" }));
    await control("/__control/faults", json({ path: "/v1/quests", status: 502, body: "<html>bad</html>", times: 2 }));
    const first = await fetch(main + "/v1/agents", authed());
    assert.deepEqual([first.status, await first.json()], [500, { detail: "boom" }]);
    assert.equal((await fetch(main + "/v1/agents", authed())).status, 200);
    for (let i = 0; i < 2; i++) {
      const res = await fetch(main + "/v1/quests", authed());
      assert.deepEqual([res.status, await res.text()], [502, "<html>bad</html>"]);
    }
    assert.equal((await fetch(main + "/v1/quests", authed())).status, 200);
  });

  it("refuses a connection, and holds an answer back by a delay", async () => {
    await control("/__control/faults", json({ gateway: "mcp", pathPrefix: "/v1/connectors", refuse: true }));
    await assert.rejects(fetch(mcp + "/v1/connectors", authed()));
    await control("/__control/faults", json({ path: "/v1/agents", delayMs: 150 }));
    const t0 = Date.now();
    await fetch(main + "/v1/agents", authed());
    assert.ok(Date.now() - t0 >= 140);
  });

  it("breaks a chat stream off after the given number of events", async () => {
    await control(
      "/__control/faults",
      json({ pathPrefix: "/v1/agents/", method: "POST", dropStream: true, afterEvents: 2 }),
    );
    const res = await fetch(main + "/v1/agents/agt-research-0001/chat", authed(json({ message: "hi" })));
    assert.equal(res.status, 200);
    await assert.rejects(res.text());
  });

  it("shows parts of the state, and 404 for an unknown part", async () => {
    assert.equal((await control("/__control/state/connectors")).length, 8);
    assert.equal((await fetch(main + "/__control/state/nothing")).status, 404);
  });
});

describe("event streams", () => {
  it("streams a chat answer as server-sent events ending with done", async () => {
    const res = await fetch(
      main + "/v1/agents/agt-research-0001/chat",
      authed(json({ message: "hello", session_id: "s-1" })),
    );
    assert.equal(res.headers.get("content-type"), "text/event-stream");
    const events = await readEvents(res);
    assert.deepEqual([events[0].type, events[1].type], ["thinking_delta", "thinking_done"]);
    const text = events
      .filter((e) => e.type === "text_delta")
      .map((e) => e.delta)
      .join("");
    assert.equal(events.at(-1).type, "done");
    assert.equal(events.at(-1).output_text, text);
    assert.match(text, /^You said: hello\./);
    const { sessions } = await (await fetch(main + "/v1/memory/sessions?limit=1&offset=0", authed())).json();
    assert.equal(sessions[0].session_id, "s-1");
  });

  it("plays a scripted chat answer", async () => {
    await control(
      "/__control/chat-script",
      json({ events: [{ type: "error", message: "model overloaded" }], delayMs: 0 }),
    );
    const res = await fetch(main + "/v1/agents/agt-research-0001/chat", authed(json({ message: "x" })));
    assert.deepEqual(await readEvents(res), [{ type: "error", message: "model overloaded" }]);
  });

  it("pushes channel events to an open stream, and a user message's cloud answer", async () => {
    const abort = new AbortController();
    const res = await fetch(main + "/v1/channels/stream", authed({ signal: abort.signal }));
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    const nextEvent = async () => {
      for (;;) {
        const line = buffer.split("\n\n").find((b) => b.startsWith("data:"));
        if (line) {
          buffer = buffer.slice(buffer.indexOf(line) + line.length + 2);
          return JSON.parse(line.slice(5));
        }
        const { value } = await reader.read();
        buffer += decoder.decode(value, { stream: true });
      }
    };
    await reader.read();
    const pushed = await control(
      "/__control/channel-events",
      json({ events: [{ type: "notification", title: "Hi", body: "there" }] }),
    );
    assert.equal(pushed.delivered, 1);
    assert.deepEqual(await nextEvent(), { type: "notification", title: "Hi", body: "there" });

    await fetch(main + "/v1/channels/chn-zideve-0001/conversations/cnv-0001/messages", authed(json({ body: "ping" })));
    const event = await nextEvent();
    assert.equal(event.type, "channel_message");
    assert.equal(event.message.sender_id, "agt-research-0001");
    abort.abort();
  });
});

describe("files, voice, telemetry, models", () => {
  it("registers, uploads, completes, lists and downloads a file", async () => {
    const ticket = await (
      await fetch(main + "/v1/files", authed(json({ filename: "a.txt", content_type: "text/plain", size: 5 })))
    ).json();
    assert.match(ticket.upload_url, new RegExp(`^${main}/__files/${ticket.file_id}/upload\\?sig=`));
    const early = await fetch(`${main}/v1/files/${ticket.file_id}/complete`, authed({ method: "POST" }));
    assert.equal(early.status, 409);
    const forged = await fetch(ticket.upload_url.replace(/sig=.*/, "sig=nope"), { method: "PUT", body: "x" });
    assert.equal(forged.status, 403);
    const put = await fetch(ticket.upload_url, {
      method: "PUT",
      headers: { "Content-Type": "text/plain" },
      body: "hello",
    });
    assert.equal(put.status, 200);
    assert.equal((await fetch(`${main}/v1/files/${ticket.file_id}/complete`, authed({ method: "POST" }))).status, 200);
    const { files } = await (await fetch(main + "/v1/files", authed())).json();
    assert.ok(files.some((f) => f.file_id === ticket.file_id && f.size === 5 && f.created_by === "user"));
    const { download_url: link } = await (await fetch(`${main}/v1/files/${ticket.file_id}/download`, authed())).json();
    const content = await fetch(link);
    assert.equal(await content.text(), "hello");
    assert.match(content.headers.get("content-disposition"), /a\.txt/);
  });

  it("transcribes audio to a canned text and refuses an empty recording", async () => {
    const res = await fetch(
      main + "/v1/voice/transcribe?language=pt",
      authed({ method: "POST", headers: { "Content-Type": "audio/webm" }, body: Buffer.from([1, 2, 3]) }),
    );
    assert.equal((await res.json()).text.trim(), "This is the stand-in transcript (pt).");
    const empty = await fetch(main + "/v1/voice/transcribe", authed({ method: "POST", body: "" }));
    assert.equal(empty.status, 400);
  });

  it("keeps telemetry batches and lists models", async () => {
    const batch = {
      session_id: "abc",
      surface: "desktop",
      events: [{ action: "app.open", ts: new Date().toISOString() }],
    };
    const res = await fetch(main + "/v1/events", authed(json(batch)));
    assert.equal(res.status, 202);
    assert.deepEqual(await control("/__control/state/events"), [batch]);
    const { data } = await (await fetch(main + "/v1/models", authed())).json();
    assert.equal(data[0].id, "gpt-4.1-mini");
  });
});
