// Runs and accounts on the real executable under Xvfb, against the stand-in gateway and the stand-in
// daemons the native side starts, nothing else faked: a due task whose run is under way when the user signs
// out is reported once, with the session it started under, and is not run again after the next sign-in;
// a re-login in Settings as another account shows none of the first account's chat, continues none of its
// conversations, and talks to the new account's own local agent.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  gatewayApi,
  gatewayRequests,
  clickButton,
  fillField,
  launchApp,
  pageText,
  signIn,
  startStandinGateway,
  startXvfb,
  storedDaemonBase,
  testGatewayUrl as GATEWAY,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SECOND_LOCAL_AGENT = "agt-second-local-0001";
// The stand-in streams a task's answer word by word; at this pace the prompt below takes some seconds.
const STEP_MS = 300;
const PROMPT = "Gather the figures of every team and write them up as one short page for the weekly meeting";

/** The `sub` of a session token. */
const subjectOf = (jwt) => JSON.parse(Buffer.from(jwt.split(".")[1], "base64url").toString()).sub;

describe("runs and accounts on the desktop", () => {
  let x, gateway, app, api;

  /** The frames a stand-in daemon received, parsed. */
  async function daemonFrames(base) {
    const { frames } = await (await fetch(`${base}/__control/frames`)).json();
    return frames.map((f) => JSON.parse(f.text));
  }

  const stored = (key) => app.execute("return localStorage.getItem(arguments[0]);", [key]);

  async function signOut() {
    await app.click(await app.find('[title="Account — usage, credits and sign-out"]'));
    await clickButton(app, "Sign out");
    await untilText(app, "Sign in to Zideve AI");
  }

  async function send(message) {
    await waitFor(
      () => app.execute(`return document.querySelector('[data-testid="composer"] textarea')?.disabled === false;`),
      { what: "the composer to take a message" },
    );
    await fillField(app, '[data-testid="composer"] textarea', message);
    await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
  }

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_STEP_MS: String(STEP_MS) } });
    await signIn(app);
    await untilChatConnected(app, 60000);
    api = gatewayApi((await (await fetch(`${GATEWAY}/__control/token`, { method: "POST" })).json()).access_token);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  test("a task run under way at a sign-out is reported once, with its session, and not run again", async () => {
    const daemonBase = await storedDaemonBase(app);
    const localAgentId = await stored("zudodure-local-agent-id");
    const task = await api("POST", "/v1/tasks", { agent_id: localAgentId, prompt: PROMPT, schedule: "every 6h" });
    await api("POST", `/v1/tasks/${task.id}/trigger`);
    // The runners poll 3 s after a sign-in: a sign-out and sign-in brings the due task to the daemon.
    await signOut();
    await signIn(app);
    const session = `task-${task.id}`;
    await waitFor(async () => (await daemonFrames(daemonBase)).some((f) => f.session_id === session), {
      timeout: 30000,
      what: "the task's run to start",
    });
    const runToken = await stored("zudodure-gw-jwt");
    await signOut();
    assert.equal(await stored("zudodure-gw-jwt"), null);

    const reports = () => gatewayRequests(`/v1/tasks/${task.id}/result`);
    await waitFor(async () => (await reports()).length > 0, { timeout: 30000, what: "the task's report" });
    const [report] = await reports();
    assert.deepEqual(JSON.parse(report.body), { success: true, output: `Task finished: ${PROMPT}` });
    const auth = report.headers.find(([name]) => name.toLowerCase() === "authorization")?.[1];
    assert.equal(auth, `Bearer ${runToken}`);
    assert.match(await pageText(app), /Sign in to Zideve AI/, "reported while signed out");

    await signIn(app);
    await untilChatConnected(app, 60000);
    // The next sign-in's first poll comes after 3 s; the reported task is no longer due.
    await sleep(6000);
    assert.equal((await reports()).length, 1);
    const runs = (await daemonFrames(daemonBase)).filter((f) => f.type === "chat_request" && f.session_id === session);
    assert.equal(runs.length, 1);
  });

  test("a re-login in Settings as another account shows and continues none of the first account's chat", async () => {
    const firstDaemon = await storedDaemonBase(app);
    await send("hello from the demo account");
    await untilText(app, "You said: hello from the demo account", 60000);
    const [firstRequest] = (await daemonFrames(firstDaemon)).filter(
      (f) => f.type === "chat_request" && f.message === "hello from the demo account",
    );

    await clickButton(app, "Settings", '[data-testid="chat-panel"]');
    await fillField(app, '[role="dialog"] input[type=email]', "second@zudodure.test");
    await fillField(app, '[role="dialog"] input[type=password]', "demo-password");
    const demoUser = subjectOf(await stored("zudodure-gw-jwt"));
    await clickButton(app, "Re-login to gateway", '[role="dialog"]');
    await waitFor(async () => subjectOf(await stored("zudodure-gw-jwt")) !== demoUser, {
      what: "the second account's session",
    });
    await clickButton(app, "Close", '[role="dialog"]');

    await waitFor(async () => (await stored("zudodure-local-agent-id")) === SECOND_LOCAL_AGENT, {
      timeout: 30000,
      what: "the second account's local agent",
    });
    await waitFor(
      () =>
        app
          .execute(`return document.querySelector('[data-testid="chat-title"]')?.textContent;`)
          .then((t) => t === "Second's laptop"),
      { timeout: 30000, what: "the second account's chat tab" },
    );
    await untilChatConnected(app, 60000);
    const text = await pageText(app);
    assert.doesNotMatch(text, /hello from the demo account/);
    const tabs = await app.execute(`return [...document.querySelectorAll('[role="tab"]')].map((t) => t.title);`);
    assert.deepEqual(tabs, ["Second's laptop"]);

    const secondDaemon = await storedDaemonBase(app);
    assert.notEqual(secondDaemon, firstDaemon);
    await send("hello from the second account");
    await untilText(app, "You said: hello from the second account", 60000);
    const [request] = (await daemonFrames(secondDaemon)).filter(
      (f) => f.type === "chat_request" && f.message === "hello from the second account",
    );
    assert.notEqual(request.session_id, firstRequest.session_id);
    assert.equal(subjectOf(request.gateway_jwt), subjectOf(await stored("zudodure-gw-jwt")));
    assert.notEqual(subjectOf(request.gateway_jwt), subjectOf(firstRequest.gateway_jwt));
    assert.equal(request.agent_id, SECOND_LOCAL_AGENT);
    assert.ok(
      !(await daemonFrames(firstDaemon)).some((f) => f.message === "hello from the second account"),
      "nothing goes to the first account's agent",
    );
  });
});
