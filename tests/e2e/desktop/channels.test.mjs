// The Channels page and the background runners on the real executable under Xvfb, against the stand-in
// gateway and the stand-in daemon the native side starts for the local agent, nothing else faked: the rail
// opens Channels with the demo conversations; a thread between two cloud agents is joined and written to,
// and their answers arrive live through the channel stream; a conversation with the local agent is made in
// the New conversation dialog, and the message written there runs once on the local daemon and its answer
// comes back into the thread. Then due tasks of the local agent (one asks for a shell approval, which
// nobody can give in the background) run on the daemon after a sign-out and sign-in, and their results
// are reported to the gateway once each.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  gatewayApi,
  gatewayRequests,
  clickButton,
  fillField,
  launchApp,
  signIn,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  untilText,
  waitFor,
} from "./harness.mjs";

const rowScope = (id) => `[data-testid="conversation-row"][data-conversation-id="${id}"]`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("the Channels page and the background runners on the desktop", () => {
  let x, gateway, app, daemonBase, localAgentId, api;

  /** The frames the stand-in daemon received, parsed. */
  async function daemonFrames() {
    const { frames } = await (await fetch(`${daemonBase}/__control/frames`)).json();
    return frames.map((f) => JSON.parse(f.text));
  }
  const chatRequests = async () => (await daemonFrames()).filter((f) => f.type === "chat_request");

  const gatewayState = async (key) => (await fetch(`${GATEWAY}/__control/state/${key}`)).json();

  const untilConnected = () =>
    waitFor(
      () => app.execute(`return document.querySelector('[data-testid="chat-status"]')?.textContent === "● connected";`),
      { timeout: 60000, what: "the local agent's chat to connect" },
    );

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_STEP_MS: "10" } });
    await signIn(app);
    await untilConnected();
    const url = await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).url;`);
    daemonBase = url.replace(/^ws:/, "http:").replace(/\/ws$/, "");
    localAgentId = await app.execute(`return localStorage.getItem("zudodure-local-agent-id");`);
    assert.ok(localAgentId, "the local agent is registered");
    api = gatewayApi((await (await fetch(`${GATEWAY}/__control/token`, { method: "POST" })).json()).access_token);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  test("the rail opens Channels; a thread between agents is joined and written to, and answers arrive live", async () => {
    await clickButton(app, "Channels", '[data-testid="sidebar"]');
    await untilText(app, "Research Assistant, Inbox Triage");
    await untilText(app, "Launch planning");
    // The row's first button is the row itself ("View ›" at its right); the second deletes it.
    await app.click(await app.find(`${rowScope("cnv-0002")} button`));
    await untilText(app, "Three customer mails ask about the agent-memory paper.");
    await clickButton(app, "Join thread");
    await waitFor(() => app.execute(`return !!document.querySelector('textarea[placeholder="Message…"]');`), {
      what: "the composer",
    });
    await fillField(app, 'textarea[placeholder="Message…"]', "Please share the summary with me too.");
    await clickButton(app, "Send", '[data-testid="thread-view"]');
    await untilText(app, "Inbox Triage here — noted: “Please share the summary with me too.”");
    await untilText(app, "Research Assistant here — noted: “Please share the summary with me too.”");
    const mine = await app.execute(
      `return [...document.querySelectorAll('[data-testid="thread-message"][data-mine="true"]')].map((m) => m.textContent);`,
    );
    assert.deepEqual(mine, ["YouPlease share the summary with me too."]);
    await clickButton(app, "Back to channels");
    await untilText(app, "Launch planning");
  });

  test("a conversation with the local agent: its message runs once on the daemon and the answer comes back", async () => {
    await clickButton(app, "+ New");
    await untilText(app, "Pick one agent to chat with.");
    const box = await app.execute(
      `return [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.textContent.trim() === "Local agent")?.querySelector("input") ?? null;`,
    );
    await app.click(box);
    await clickButton(app, "Create", '[role="dialog"]');
    await waitFor(() => app.execute(`return !!document.querySelector('[data-testid="thread-view"]');`), {
      what: "the new thread",
    });
    await fillField(app, 'textarea[placeholder="Message…"]', "What is on my list today?");
    await clickButton(app, "Send", '[data-testid="thread-view"]');
    await untilText(app, "Task finished: What is on my list today?", 30000);

    const [message] = (await gatewayState("channelMessages")).filter((m) => m.body === "What is on my list today?");
    // Give the inbox poll a chance to bring the message again; it must not run twice.
    await sleep(4000);
    const runs = (await chatRequests()).filter((f) => f.message === "What is on my list today?");
    assert.deepEqual(
      runs.map((f) => f.session_id),
      [`task-${message.id}`],
    );
    const answers = await gatewayRequests("/v1/channels/agent/message");
    assert.equal(answers.length, 1);
    assert.deepEqual(JSON.parse(answers[0].body), {
      from_agent_id: localAgentId,
      conversation_id: message.conversation_id,
      body: "Task finished: What is on my list today?",
    });
  });

  test("after a sign-out and sign-in, due tasks run on the daemon and are reported once each", async () => {
    const plain = await api("POST", "/v1/tasks", {
      agent_id: localAgentId,
      prompt: "Summarise the open issues.",
      schedule: "every 6h",
    });
    const asking = await api("POST", "/v1/tasks", {
      agent_id: localAgentId,
      prompt: "List my documents [scenario:shell]",
      schedule: "every 6h",
    });
    await api("POST", `/v1/tasks/${plain.id}/trigger`);
    await api("POST", `/v1/tasks/${asking.id}/trigger`);

    const inboxPolls = (await gatewayRequests("/v1/channels/inbox")).length;
    await app.click(await app.find('[title="Account — usage, credits and sign-out"]'));
    await clickButton(app, "Sign out");
    await signIn(app);
    await untilConnected();

    const reported = (id) => gatewayState("tasks").then((tasks) => tasks.find((t) => t.id === id));
    await waitFor(async () => (await reported(plain.id)).last_status === "ok", {
      timeout: 30000,
      what: "the plain task's report",
    });
    await waitFor(async () => (await reported(asking.id)).last_status === "ok", {
      timeout: 30000,
      what: "the asking task's report",
    });
    assert.equal((await reported(plain.id)).last_output, "Task finished: Summarise the open issues.");
    assert.equal((await reported(asking.id)).last_output, "You denied the command, so I did not run it.");

    const frames = await daemonFrames();
    const denial = frames.find((f) => f.type === "shell_approval_response");
    assert.equal(denial?.approved, false);
    assert.equal(denial?.session_id, `task-${asking.id}`);
    for (const id of [plain.id, asking.id]) {
      assert.equal(frames.filter((f) => f.type === "chat_request" && f.session_id === `task-${id}`).length, 1);
      assert.equal((await gatewayRequests(`/v1/tasks/${id}/result`)).length, 1);
    }

    // The inbox poll after the new sign-in brings the local agent's message again; it has been handled.
    await waitFor(async () => (await gatewayRequests("/v1/channels/inbox")).length > inboxPolls, {
      timeout: 10000,
      what: "an inbox poll after signing in again",
    });
    await sleep(500);
    assert.equal((await gatewayRequests("/v1/channels/agent/message")).length, 1);
    assert.equal((await chatRequests()).filter((f) => f.message === "What is on my list today?").length, 1);

    // One channel stream is open after signing in again, not one per sign-in.
    const { streams } = await (
      await fetch(`${GATEWAY}/__control/channel-events`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ events: [] }),
      })
    ).json();
    assert.equal(streams, 1);
  });
});
