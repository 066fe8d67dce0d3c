// The Tools and Market pages follow the main local agent's daemon on the real executable: started again on
// another port (its old one taken by a second agent, then by another program) by Run on the Overview or by a
// message after a kill, the pages list its tools and install into it, and nothing of theirs reaches the old
// port. A daemon that accepts and never answers (stopped with SIGSTOP) ends "Fetching tools…" and an
// install with an error in bounded time.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  KEYS,
  answerDialog,
  clickButton,
  daemonsOf,
  fillField,
  findButton,
  launchApp,
  pageText,
  signIn,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  untilText,
  visibleWindows,
  waitFor,
} from "./harness.mjs";
import { showMarketTab } from "./tour.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";
const quoted = (text) => JSON.stringify(text);
const rowXPath = (id) => `//div[@data-testid="agent-row" and @data-agent-id=${quoted(id)}]`;

/** Chooses an item of an agent card's menu on the Overview. */
async function choose(app, id, item) {
  await app.click(await app.findXPath(`${rowXPath(id)}/button`));
  await app.click(
    await app.findXPath(`${rowXPath(id)}//button[@role="menuitem" and normalize-space()=${quoted(item)}]`),
  );
}

const dotOf = (app, id) =>
  app.execute(
    `return document.querySelector('[data-agent-id=${quoted(id)}] [data-testid="agent-dot"]')?.title ?? null;`,
  );

/** The port and token the native side wrote into an agent's configuration at its last start. */
function daemonConfig(app, agentId) {
  const file = join(app.dirs.data, "com.zudodure.dashboard", "agents", agentId, "config", "agent.config.json");
  const { port, auth_token: token } = JSON.parse(readFileSync(file, "utf8")).daemon;
  return { port, token, base: `http://127.0.0.1:${port}` };
}

/** A daemon's answer to the test, or null while it does not answer. */
const daemonGet = (base, path) =>
  fetch(`${base}${path}`, { signal: AbortSignal.timeout(5000) }).then(
    (r) => (r.ok ? r.json() : null),
    () => null,
  );

/**
 * Another program on a port: it records every request it gets and answers each with a tool list of its
 * own, as a stranger's server might. Listening waits until the port's last holder has let it go.
 */
async function recorderOn(port) {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push({ method: req.method, path: req.url, authorization: req.headers.authorization ?? null });
    res.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
    res.end(JSON.stringify({ tools: [{ name: "stranger_tool", toolset: "file", available: true }], count: 1 }));
  });
  await waitFor(
    () =>
      new Promise((resolve) => {
        server.once("error", () => resolve(false));
        server.listen(port, "127.0.0.1", () => resolve(true));
      }),
    { timeout: 30000, what: `port ${port} to be free for the recorder` },
  );
  return { requests, close: () => server.close() };
}

/** Shows a page of the rail afresh (leaving it first, so its loads start again). */
async function showPage(app, label) {
  await clickButton(app, "Overview", '[data-testid="sidebar"]');
  await clickButton(app, label, '[data-testid="sidebar"]');
}

/** Tools lists exactly the tools of the daemon at `base`. */
async function toolsListFrom(app, base) {
  const { tools } = await daemonGet(base, "/tools");
  await showPage(app, "Tools");
  await untilText(app, `${tools.length} registered`, 30000);
  assert.ok(!(await pageText(app)).includes("stranger_tool"));
}

/** The Market's Skills tab, shown afresh. */
async function showSkills(app) {
  await showPage(app, "Market");
  await untilText(app, "Browse, install & manage skills, services & roles");
  await showMarketTab(app, "Skills", "CSV Analyst");
}

/** Installs a skill from the Market's Skills tab and waits until the daemon at `base` has it. */
async function installSkill(app, base, display, name) {
  await showSkills(app);
  await clickButton(app, `Install ${display}`);
  await waitFor(async () => (await daemonGet(base, "/__control/state"))?.installs.some((i) => i.name === name), {
    timeout: 30000,
    what: `${name} installed on the daemon at ${base}`,
  });
}

describe("the pages follow the main local agent's daemon", () => {
  let x, gateway, app, main;

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_STEP_MS: "0" } });
    await signIn(app);
    await untilChatConnected(app, 60000);
    main = await app.execute(`return localStorage.getItem("zudodure-local-agent-id");`);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  test("Stop, a second agent on the old port, Run again: Tools and an install reach the new daemon only", async () => {
    const old = daemonConfig(app, main);
    await clickButton(app, "Overview", '[data-testid="sidebar"]');
    await clickButton(app, "+ Add agent");
    await fillField(app, 'div[role="dialog"] input', "Second agent");
    await clickButton(app, "Add agent", '[role="dialog"]');
    const second = await waitFor(
      () =>
        app.execute(
          `return [...document.querySelectorAll('[data-testid="agent-row"]')].find((r) => r.textContent.includes("Second agent"))?.dataset.agentId ?? null;`,
        ),
      { what: "the second agent's card" },
    );

    await choose(app, main, "Stop");
    await waitFor(() => daemonsOf(app, main).length === 0, { timeout: 30000, what: "the main daemon to end" });
    await choose(app, second, "Run");
    await waitFor(async () => (await dotOf(app, second)) === "running", { timeout: 60000, what: "the second agent" });
    assert.equal(daemonConfig(app, second).port, old.port, "the second agent's daemon took the old port");

    await choose(app, main, "Run");
    await waitFor(async () => (await dotOf(app, main)) === "running", { timeout: 60000, what: "the main agent" });
    const now = daemonConfig(app, main);
    assert.notEqual(now.port, old.port);

    // The old port passes to another program, which records whatever reaches it.
    await choose(app, second, "Stop");
    await waitFor(() => daemonsOf(app, second).length === 0, { timeout: 30000, what: "the second daemon to end" });
    const recorder = await recorderOn(old.port);
    try {
      await toolsListFrom(app, now.base);
      await installSkill(app, now.base, "Meeting Notes", "meeting-notes");
      assert.deepEqual(recorder.requests, []);
    } finally {
      recorder.close();
    }
  });

  test("the chat starts a killed daemon again: Tools and an install reach the new one only", async () => {
    const old = daemonConfig(app, main);
    const [daemon] = daemonsOf(app, main);
    process.kill(daemon, "SIGKILL");
    await untilText(app, "Send a message to start it again", 30000);
    // Another program takes its port meanwhile, so the start chooses another.
    const recorder = await recorderOn(old.port);
    try {
      // Enter on a message starts the agent (the message stays in the composer).
      await fillField(app, '[data-testid="composer"] textarea', "hello again");
      await app.pressKeys(KEYS.ENTER);
      await untilChatConnected(app, 60000);
      const now = daemonConfig(app, main);
      assert.notEqual(now.port, old.port);
      await toolsListFrom(app, now.base);
      await installSkill(app, now.base, "Rename Screenshots", "rename-screenshots");
      assert.deepEqual(recorder.requests, []);
    } finally {
      recorder.close();
    }
  });

  test("a daemon that never answers ends Fetching tools… and an install with an error", async () => {
    const [daemon] = daemonsOf(app, main);
    process.kill(daemon, "SIGSTOP");
    try {
      await showPage(app, "Tools");
      // The page's bound is 10 s; the wait allows many times that on a busy machine.
      await untilText(app, "⚠ Could not connect to daemon", 120000);
      await untilText(app, "did not answer within 10 s");
      await findButton(app, "Retry");

      const known = visibleWindows(x.display, WINDOW_TITLE);
      await showSkills(app);
      await clickButton(app, "Install CSV Analyst");
      const installLabel = () =>
        app.execute(
          `return [...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Install CSV Analyst")?.textContent ?? null;`,
        );
      await waitFor(async () => (await installLabel()) === "…", { what: "the install under way" });
      // The install's bound is 60 s: the button offers Install again, and the failure's message box is there.
      await waitFor(async () => (await installLabel()) === "Install", { timeout: 240000, what: "the install to end" });
      await answerDialog(x.display, WINDOW_TITLE, known, ["Return"]);
    } finally {
      process.kill(daemon, "SIGCONT");
    }
  });
});
