// The Overview page's main road on the real executable under Xvfb, against the stand-in gateway and the
// stand-in daemon, with the user's clicks: after signing in, a second local agent is added, run (the
// native side starts its daemon process) and stopped (the process is killed); a remote agent over the
// plan's allowance is run after the cost prompt and stopped in the cloud; the second local agent is
// deleted with its directory.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  clickButton,
  cutTexts,
  fillField,
  launchApp,
  makeDirs,
  pageText,
  processesMentioning,
  signIn,
  startStandinGateway,
  startXvfb,
  testGatewayUrl,
  untilText,
  waitFor,
} from "./harness.mjs";

const IDENTIFIER = "com.zudodure.dashboard";
const INBOX = "agt-inbox-0002";

async function gatewayAgents() {
  const response = await fetch(`${testGatewayUrl}/__control/state/agents`);
  return response.json();
}

const quoted = (text) => JSON.stringify(text);
const rowXPath = (id) => `//div[@data-testid="agent-row" and @data-agent-id=${quoted(id)}]`;

/** The running dot's tooltip of an agent's card. */
const dotOf = (app, id) =>
  app.execute(
    `return document.querySelector('[data-agent-id=${quoted(id)}] [data-testid="agent-dot"]')?.title ?? null;`,
  );

async function choose(app, id, item) {
  await app.click(await app.findXPath(`${rowXPath(id)}/button`));
  await app.click(
    await app.findXPath(`${rowXPath(id)}//button[@role="menuitem" and normalize-space()=${quoted(item)}]`),
  );
}

const clickDialogButton = (app, label) => clickButton(app, label, '[role="dialog"]');

describe("the Overview page on the desktop", () => {
  let x, gateway, app;
  const dirs = makeDirs();
  const agentDir = (id) => join(dirs.data, IDENTIFIER, "agents", id);
  let second;

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, dirs });
    await signIn(app);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  test("shows the local agent's cards and every agent of the account", async () => {
    // The cards' labels are drawn in capitals, which the page's visible text follows.
    await waitFor(async () => /AGENT STATUS/.test(await pageText(app)), { what: "the stat cards" });
    const local = await waitFor(async () => (await gatewayAgents()).find((a) => a.type === "local"), {
      what: "the device's local agent",
    });
    // The start-up sequence starts the device's daemon and connects to it: as slow as elsewhere on a busy machine.
    await waitFor(async () => (await dotOf(app, local.id)) === "running", {
      timeout: 60000,
      what: "the local agent to run",
    });
    assert.match(await pageText(app), /AGENT STATUS\s+Connected\s+Idle/);
    // At the window's first size the chat column leaves the page a narrow strip: no value is cut there.
    assert.deepEqual(await cutTexts(app, '[data-testid="stat-card"] div'), []);
    for (const label of ["Research Assistant", "Inbox Triage", "Local agent"]) await untilText(app, label);
  });

  test("a second local agent is added, then Run starts its daemon process and Stop kills it", async () => {
    await clickButton(app, "+ Add agent");
    await fillField(app, 'div[role="dialog"] input', "Second agent");
    await clickDialogButton(app, "Add agent");
    second = await waitFor(async () => (await gatewayAgents()).find((a) => a.label === "Second agent"), {
      what: "the new agent in the cloud",
    });
    await waitFor(async () => (await dotOf(app, second.id)) === "offline", { what: "the new card" });
    assert.deepEqual(processesMentioning(agentDir(second.id)), [], "adding starts nothing");

    await choose(app, second.id, "Run");
    await waitFor(async () => (await dotOf(app, second.id)) === "running", {
      timeout: 30000,
      what: "the second agent to run",
    });
    const daemons = processesMentioning(agentDir(second.id));
    assert.equal(daemons.length, 1, "one daemon process for the second agent");

    await choose(app, second.id, "Stop");
    await waitFor(async () => (await dotOf(app, second.id)) === "offline", { what: "the second agent to stop" });
    await waitFor(() => processesMentioning(agentDir(second.id)).length === 0, { what: "its daemon process to end" });
  });

  test("a remote agent over the plan's allowance runs after the cost prompt, and stops in the cloud", async () => {
    await choose(app, INBOX, "Run");
    await untilText(app, "This exceeds your plan's 1 free remote agent.");
    await untilText(app, "~120 credits/hour (~2880 credits/day) while it's on.");
    await clickDialogButton(app, "Run anyway");
    await waitFor(async () => (await dotOf(app, INBOX)) === "running", { what: "the remote agent to run" });
    assert.equal((await gatewayAgents()).find((a) => a.id === INBOX).running, true);

    await choose(app, INBOX, "Stop");
    await waitFor(async () => (await dotOf(app, INBOX)) === "offline", { what: "the remote agent to stop" });
    assert.equal((await gatewayAgents()).find((a) => a.id === INBOX).running, false);
  });

  test("deleting the second local agent removes it in the cloud and its directory on disk", async () => {
    assert.ok(existsSync(agentDir(second.id)), "the run created its directory");
    await choose(app, second.id, "Delete");
    await untilText(app, "will be removed from this device.");
    await clickDialogButton(app, "Delete");
    await waitFor(async () => (await dotOf(app, second.id)) === null, { what: "the card to go" });
    assert.equal(
      (await gatewayAgents()).some((a) => a.id === second.id),
      false,
    );
    await waitFor(() => !existsSync(agentDir(second.id)), { what: "the agent directory to go" });
  });
});
