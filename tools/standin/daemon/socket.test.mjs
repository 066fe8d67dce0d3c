// The WebSocket protocol: handshake, every scripted scenario, the user's answers, cancels, task runs
// and the control path's queue and frame log.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe } from "node:test";
import { connectedClient, getJson, it, joined, openClient, shape, startDaemon, until } from "./testkit.mjs";

let d;
const clients = [];
async function client() {
  const c = await connectedClient(d.wsUrl);
  clients.push(c);
  return c;
}
before(async () => {
  d = await startDaemon();
});
beforeEach(async () => {
  for (const c of clients.splice(0)) c.close();
  await fetch(`${d.base}/__control/reset`, { method: "POST" });
});
after(() => d.close());

const queue = (name) =>
  getJson(`${d.base}/__control/scenario`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ name }),
  });

describe("handshake", () => {
  it("the right token is acknowledged as authenticated after the connect", async () => {
    const c = openClient(d.wsUrl);
    clients.push(c);
    await c.authenticate();
    await c.next((e) => e.message === "authenticated");
    assert.deepEqual(c.events, [
      { type: "ack", message: "connected" },
      { type: "ack", message: "authenticated" },
    ]);
    assert.deepEqual((await getJson(`${d.base}/__control/state`)).body.connections, { open: 1, authenticated: 1 });
  });

  const refused = [
    { name: "a wrong token", frames: [{ type: "auth", token: "wrong" }] },
    { name: "an empty token", frames: [{ type: "auth", token: "" }] },
    { name: "no token at all", frames: [{ type: "auth" }] },
    {
      name: "a chat request before auth",
      frames: [{ type: "chat_request", session_id: "s", run_id: "r", message: "hi" }],
    },
  ];
  for (const { name, frames } of refused) {
    it(`${name} gets error "unauthorized", then the socket closes`, async () => {
      const c = openClient(d.wsUrl);
      await c.opened;
      for (const f of frames) c.send(f);
      const { code } = await c.closed;
      assert.deepEqual(c.events, [{ type: "error", code: "unauthorized", message: "Invalid or missing token" }]);
      assert.equal(code, 1008);
    });
  }

  it("upgrades only /ws, and only for the app's origins or none", async () => {
    const cases = [
      { path: "/ws", origin: "zudodure-app://localhost", ok: true },
      { path: "/ws", origin: "http://127.0.0.1:5173", ok: true },
      { path: "/ws", origin: "https://evil.example", ok: false },
      { path: "/other", origin: undefined, ok: false },
    ];
    for (const { path, origin, ok } of cases) {
      const c = openClient(`ws://127.0.0.1:${d.port}${path}`, origin ? { origin } : {});
      const outcome = await c.opened.then(
        () => true,
        () => false,
      );
      c.close();
      assert.equal(outcome, ok, `${path} from ${origin}`);
    }
  });

  it("malformed frames and unknown types are answered with an error and the socket stays up", async () => {
    const c = await client();
    for (const frame of ["not json", "[1,2]", JSON.stringify({ type: "bogus" })]) c.send(frame);
    await c.next((e) => e.type === "error" && /bogus/.test(e.message));
    assert.deepEqual(
      c.events.filter((e) => e.type === "error").map((e) => e.code),
      ["bad_request", "bad_request", "bad_request"],
    );
    assert.deepEqual(shape(await c.run("r-after", "still here")).at(-1), "done");
  });

  it("a chat request without its ids is refused; a run id already running is refused", async () => {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", message: "no run id" });
    await c.next((e) => e.type === "error");
    c.send({ type: "chat_request", session_id: "s-1", run_id: "twice", message: "[scenario:stall]" });
    c.send({ type: "chat_request", session_id: "s-1", run_id: "twice", message: "again" });
    const dup = await c.next((e) => e.type === "error" && e.run_id === "twice");
    assert.match(dup.message, /already running/);
  });
});

describe("scenarios", () => {
  it("the default run thinks, echoes the user's text, reports usage and ends with the whole text", async () => {
    const c = await client();
    const events = await c.run("r-1", "hello there");
    assert.deepEqual(shape(events), ["thinking_delta", "thinking_done", "text_delta", "token_usage", "done"]);
    assert.equal(joined(events, "text_delta"), "You said: hello there");
    assert.ok(joined(events, "thinking_delta").length > 0);
    for (const e of events) assert.deepEqual([e.session_id, e.run_id], ["s-1", "r-1"]);
    const usage = events.find((e) => e.type === "token_usage");
    assert.equal(usage.total_tokens, usage.prompt_tokens + usage.completion_tokens);
    assert.equal(usage.context_window, 128000);
    assert.equal(events.at(-1).output_text, "You said: hello there");
  });

  const scripted = [
    {
      name: "tool",
      shape: ["thinking_delta", "thinking_done", "tool_start", "tool_result", "text_delta", "done"],
      check(events) {
        const start = events.find((e) => e.type === "tool_start");
        const result = events.find((e) => e.type === "tool_result");
        assert.equal(start.tool_name, "read_file");
        assert.deepEqual(start.arguments, { path: "notes.md" });
        assert.equal(result.call_id, start.call_id);
        assert.equal(result.tool_name, "read_file");
        assert.match(result.output, /buy milk/);
      },
    },
    {
      name: "error",
      shape: ["text_delta", "error", "done"],
      check(events) {
        const error = events.find((e) => e.type === "error");
        assert.equal(error.code, "run_failed");
        assert.ok(error.message.length > 0);
        assert.equal(events.at(-1).output_text, "");
      },
    },
    {
      name: "usage",
      shape: ["text_delta", "token_usage", "done"],
      check(events) {
        const u = events.find((e) => e.type === "token_usage");
        assert.deepEqual(u, {
          ...u,
          prompt_tokens: 118000,
          completion_tokens: 2000,
          total_tokens: 120000,
          context_window: 128000,
        });
      },
    },
    {
      name: "stream",
      shape: ["text_delta", "done"],
      check(events) {
        assert.equal(events.filter((e) => e.type === "text_delta").length, 10_000);
        assert.match(joined(events, "text_delta"), /^word0 word1 [\s\S]*\n\n- item `code` and \*\*bold\*\*\n/);
        assert.equal(events.at(-1).output_text, "");
      },
    },
    {
      name: "skill",
      shape: ["text_delta", "skill_suggestion", "done"],
      check(events) {
        const s = events.find((e) => e.type === "skill_suggestion");
        for (const key of ["suggestion_id", "name", "description", "instructions"]) assert.ok(s[key], key);
      },
    },
  ];
  for (const { name, shape: expected, check } of scripted) {
    it(`[scenario:${name}] in the message runs that script`, async () => {
      const c = await client();
      const events = await c.run(`r-${name}`, `please [scenario:${name}]`);
      assert.deepEqual(shape(events), expected);
      check(events);
    });
  }

  it("[scenario:stream] sends as many deltas as the message names", async () => {
    const c = await client();
    const events = await c.run("r-s", "[scenario:stream] 25 deltas");
    assert.equal(events.filter((e) => e.type === "text_delta").length, 25);
  });

  it("[scenario:long-link] links to an address as long as the message names", async () => {
    const c = await client();
    const events = await c.run("r-l", "[scenario:long-link] 40");
    assert.equal(
      joined(events, "text_delta"),
      `Open [the long page](https://long.example/${"a".repeat(40)}) when you can.`,
    );
  });

  it("[scenario:big] sends one delta of the named size and kind", async () => {
    const c = await client();
    for (const [message, expected] of [
      ["[scenario:big] 12", "word word wo"],
      ["[scenario:big] 5 letter", "aaaaa"],
      ["[scenario:big] 506 paragraphs", "word ".repeat(99) + "word\n\nword "],
    ]) {
      const events = await c.run(`r-big-${expected.length}-${message.length}`, message);
      assert.deepEqual(shape(events), ["text_delta", "done"]);
      assert.equal(events[0].delta, expected.slice(0, Number(/\d+/.exec(message)[0])));
    }
  });

  it("an unknown scenario mark ends the run with an error and done", async () => {
    const c = await client();
    const events = await c.run("r-x", "[scenario:nope]");
    assert.deepEqual(shape(events), ["error", "done"]);
    assert.equal(events[0].code, "unknown_scenario");
  });

  it("a task run streams its report and leaves output_text empty, so the client joins the deltas", async () => {
    const c = await client();
    const events = await c.run("task-tsk-1-abc", "Sort new mail.", "task-tsk-1");
    assert.deepEqual(shape(events), ["text_delta", "done"]);
    assert.equal(joined(events, "text_delta"), "Task finished: Sort new mail.");
    assert.equal(events.at(-1).output_text, "");
    assert.equal(events.at(-1).session_id, "task-tsk-1");
  });

  it("a task run and a chat run on one socket run side by side", async () => {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", run_id: "chat-1", message: "[scenario:stall]" });
    const task = await c.run("task-a-1", "report");
    assert.equal(task.at(-1).type, "done");
    assert.deepEqual((await getJson(`${d.base}/__control/state`)).body.active_runs, ["chat-1"]);
  });
});

describe("answers", () => {
  /** Starts a run of `scenario`, waits for its request event, answers it, and collects the run. */
  async function answered(scenario, requestType, reply) {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", run_id: "r-a", message: `[scenario:${scenario}]` });
    const request = await c.next((e) => e.type === requestType);
    assert.equal(
      c.events.some((e) => e.type === "done"),
      false,
      "the run waits for the answer",
    );
    c.send(reply(request));
    await c.next((e) => e.type === "done");
    return { request, events: c.runEvents("r-a"), c };
  }

  const approvals = [
    {
      scenario: "shell",
      request: "shell_approval_request",
      reply: (r, approved) => ({
        type: "shell_approval_response",
        session_id: "s-1",
        run_id: "r-a",
        approval_id: r.approval_id,
        approved,
      }),
      fields: ["approval_id", "command", "message"],
    },
    {
      scenario: "fs",
      request: "fs_approval_request",
      reply: (r, approved) => ({
        type: "fs_approval_response",
        session_id: "s-1",
        run_id: "r-a",
        approval_id: r.approval_id,
        approved,
        remember: false,
      }),
      fields: ["approval_id", "operation", "path", "message"],
    },
  ];
  for (const { scenario, request, reply, fields } of approvals) {
    it(`${scenario}: approved runs the tool, denied does not`, async () => {
      for (const approved of [true, false]) {
        const { request: r, events } = await answered(scenario, request, (req) => reply(req, approved));
        for (const key of fields) assert.equal(typeof r[key], "string", key);
        assert.equal(r.run_id, "r-a");
        assert.equal(
          events.some((e) => e.type === "tool_start"),
          approved,
        );
        assert.match(events.at(-1).output_text, approved ? /./ : /denied/);
      }
    });
  }

  it("fs: remember is heard", async () => {
    const { events } = await answered("fs", "fs_approval_request", (r) => ({
      type: "fs_approval_response",
      session_id: "s-1",
      run_id: "r-a",
      approval_id: r.approval_id,
      approved: true,
      remember: true,
    }));
    assert.match(events.at(-1).output_text, /not ask again/);
  });

  it("an answer to an unknown approval id does not release the run", async () => {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", run_id: "r-w", message: "[scenario:shell]" });
    const r = await c.next((e) => e.type === "shell_approval_request");
    c.send({ type: "shell_approval_response", session_id: "s-1", run_id: "r-w", approval_id: "other", approved: true });
    c.send({
      type: "shell_approval_response",
      session_id: "s-1",
      run_id: "r-w",
      approval_id: r.approval_id,
      approved: true,
    });
    await c.next((e) => e.type === "done");
    assert.equal(c.events.filter((e) => e.type === "shell_approval_request").length, 1);
    assert.ok(c.runEvents("r-w").some((e) => e.type === "tool_start"));
  });

  it("pairing: the request carries no run, the answer is reported", async () => {
    for (const approved of [true, false]) {
      const { request, events } = await answered("pairing", "ext_pairing_request", (r) => ({
        type: "ext_pairing_response",
        pairing_id: r.pairing_id,
        approved,
      }));
      assert.deepEqual(Object.keys(request), ["type", "pairing_id", "browser", "version"]);
      assert.equal(
        joined(events, "text_delta"),
        approved ? "The Chrome extension is paired." : "You denied the Chrome extension.",
      );
    }
  });

  it("pairing-cancel: the request is withdrawn with the same id", async () => {
    const c = await client();
    await c.run("r-pc", "[scenario:pairing-cancel]");
    const request = c.events.find((e) => e.type === "ext_pairing_request");
    const cancel = c.events.find((e) => e.type === "ext_pairing_cancel");
    assert.deepEqual(cancel, { type: "ext_pairing_cancel", pairing_id: request.pairing_id });
    assert.ok(c.events.indexOf(cancel) > c.events.indexOf(request));
  });

  it("the control path raises a pairing request on every authenticated socket and records the answer", async () => {
    const a = await client();
    const b = await client();
    const stray = openClient(d.wsUrl);
    clients.push(stray);
    await stray.opened;
    const post = (path, body) =>
      getJson(`${d.base}${path}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
    const raised = await post("/__control/pairing", { pairing_id: "px", version: "2.0.1" });
    assert.deepEqual(raised.body, { pairing_id: "px", sent: 2 });
    for (const c of [a, b]) {
      const r = await c.next((e) => e.type === "ext_pairing_request");
      assert.deepEqual(r, { type: "ext_pairing_request", pairing_id: "px", browser: "chrome", version: "2.0.1" });
    }
    assert.equal(stray.events.length, 0);

    a.send({ type: "ext_pairing_response", pairing_id: "px", approved: true });
    b.send({ type: "ext_pairing_response", pairing_id: "px", approved: false });
    await a.run("r-after", "hello");
    const { pairings } = (await getJson(`${d.base}/__control/state`)).body;
    assert.deepEqual(pairings, [{ pairing_id: "px", browser: "chrome", version: "2.0.1", approved: true }]);

    assert.deepEqual((await post("/__control/pairing/cancel", { pairing_id: "px" })).body, { sent: 2 });
    assert.deepEqual(await b.next((e) => e.type === "ext_pairing_cancel"), {
      type: "ext_pairing_cancel",
      pairing_id: "px",
    });
    assert.equal((await post("/__control/pairing", { version: 3 })).status, 422);
    assert.equal((await post("/__control/pairing/cancel", {})).status, 422);
  });

  it("an accepted skill suggestion adds the skill to the workspace; a dismissed one does not", async () => {
    for (const accepted of [false, true]) {
      await fetch(`${d.base}/__control/reset`, { method: "POST" });
      const c = await client();
      const events = await c.run("r-s", "[scenario:skill]");
      const s = events.find((e) => e.type === "skill_suggestion");
      c.send({ type: "skill_suggestion_response", suggestion_id: s.suggestion_id, accepted });
      c.send({ type: "chat_request", session_id: "s-1", run_id: "r-sync", message: "sync" });
      await c.next((e) => e.type === "done" && e.run_id === "r-sync");
      const { body } = await getJson(`${d.base}/workspace/skills`);
      assert.equal(body.skills.includes(s.name), accepted);
    }
  });
});

describe("cancel and stall", () => {
  it("a cancel ends a streaming run at once with an empty done, and nothing follows it", async () => {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", run_id: "r-c", message: "[scenario:cancel]" });
    await c.next((e) => e.type === "text_delta");
    c.send({ type: "cancel", session_id: "s-1", run_id: "r-c" });
    const done = await c.next((e) => e.type === "done");
    assert.equal(done.output_text, "");
    const count = c.events.length;
    await new Promise((r) => setTimeout(r, 250));
    assert.equal(c.events.length, count);
    assert.deepEqual((await getJson(`${d.base}/__control/state`)).body.active_runs, []);
  });

  it("a stall sends nothing until cancelled; a cancel naming another session is ignored", async () => {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", run_id: "r-st", message: "[scenario:stall]" });
    c.send({ type: "cancel", session_id: "s-other", run_id: "r-st" });
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(c.runEvents("r-st"), []);
    c.send({ type: "cancel", session_id: "s-1", run_id: "r-st" });
    assert.deepEqual(await c.next((e) => e.type === "done"), {
      type: "done",
      session_id: "s-1",
      run_id: "r-st",
      output_text: "",
    });
  });

  it("a closed socket ends its runs", async () => {
    const c = await client();
    c.send({ type: "chat_request", session_id: "s-1", run_id: "r-gone", message: "[scenario:shell]" });
    await c.next((e) => e.type === "shell_approval_request");
    c.close();
    await c.closed;
    // The daemon sees the close on its own side when the machine lets it.
    await until(async () => {
      const { body } = await getJson(`${d.base}/__control/state`);
      return body.active_runs.length === 0 && body.connections.open === 0;
    }, "the daemon to drop the run and the connection");
  });
});

/** Waits until the daemon runs that many chat runs. */
function waitForRuns(count) {
  return until(
    async () => (await getJson(`${d.base}/__control/state`)).body.active_runs.length === count,
    `the daemon to run ${count} runs`,
  );
}

describe("control path", () => {
  it("a queued scenario runs the next chat request only; a mark in the message wins over the queue", async () => {
    assert.deepEqual((await queue("tool")).body.queued_scenarios, ["tool"]);
    await queue("usage");
    const c = await client();
    assert.ok((await c.run("r-1", "first")).some((e) => e.type === "tool_start"));
    assert.deepEqual(shape(await c.run("r-2", "[scenario:error]")), ["text_delta", "error", "done"]);
    assert.deepEqual(shape(await c.run("r-3", "third")), ["text_delta", "token_usage", "done"]);
    assert.equal(joined(await c.run("r-4", "fourth"), "text_delta"), "You said: fourth");
  });

  it("disconnect drops every open socket without a closing handshake, as a crash would", async () => {
    const [a, b] = [await client(), await client()];
    a.send({ type: "chat_request", session_id: "s-1", run_id: "r-d", message: "[scenario:stall]" });
    await waitForRuns(1);
    const answer = await getJson(`${d.base}/__control/disconnect`, { method: "POST" });
    assert.deepEqual(answer.body, { closed: 2 });
    assert.equal((await a.closed).code, 1006);
    assert.equal((await b.closed).code, 1006);
    assert.deepEqual((await getJson(`${d.base}/__control/state`)).body.active_runs, []);
  });

  it("a scripted answer comes back verbatim in one delta to the next chat request; empty text is refused", async () => {
    const text = "> ".repeat(50) + "deep\n\n| a |\n|---|\n| 1 |";
    const queued = await getJson(`${d.base}/__control/answer`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ text }),
    });
    assert.deepEqual(queued.body.queued_scenarios, ["answer"]);
    const c = await client();
    const events = await c.run("r-a", "anything");
    assert.deepEqual(shape(events), ["text_delta", "done"]);
    assert.equal(events[0].delta, text);
    assert.equal(events.at(-1).output_text, "");
    assert.equal(joined(await c.run("r-b", "next"), "text_delta"), "You said: next");
    const empty = await getJson(`${d.base}/__control/answer`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ text: "" }),
    });
    assert.equal(empty.status, 422);
  });

  it("an unknown scenario cannot be queued", async () => {
    const res = await queue("nope");
    assert.equal(res.status, 422);
    assert.match(res.body.detail, /Unknown scenario/);
  });

  it("the frame log holds every received frame verbatim, in order, with its connection", async () => {
    const c = await client();
    const raw = '{"type":"chat_request","session_id":"s-1","run_id":"r-v","message":"a",  "agent_id":"x"}';
    c.send(raw);
    c.send("not json");
    await c.next((e) => e.type === "done");
    const { body } = await getJson(`${d.base}/__control/frames`);
    const texts = body.frames.map((f) => f.text);
    assert.deepEqual(texts.slice(-2), [raw, "not json"]);
    assert.equal(JSON.parse(texts[0]).type, "connect");
    assert.equal(new Set(body.frames.map((f) => f.connection)).size, 1);
    const later = await getJson(`${d.base}/__control/frames?since=${body.frames.at(-2).seq}`);
    assert.deepEqual(
      later.body.frames.map((f) => f.text),
      ["not json"],
    );
    assert.equal((await getJson(`${d.base}/__control/frames?since=-1`)).status, 422);
  });
});
