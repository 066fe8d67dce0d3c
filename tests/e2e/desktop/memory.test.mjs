// The Memory page's main road on the real executable under Xvfb, with the user's clicks against the
// stand-ins and nothing else faked: the native side starts the stand-in daemon for the local agent, the
// rail opens Memory, the stored conversations page and search, a stored conversation opens in the local
// agent's chat, and the next message reaches the daemon in that stored session. Then the context tab:
// the persona, a category, and a learning note deleted at the gateway.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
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

const STORED = "ses-local-0003";
const cardCss = (id) => `[data-testid="session-card"][data-session-id="${id}"]`;
const OPEN_IN_CHAT = "Open this conversation in the chat window";

describe("the Memory page on the desktop", () => {
  let x, gateway, app, daemonBase;

  const count = (css) => app.execute(`return document.querySelectorAll(arguments[0]).length;`, [css]);

  /** The chat requests the stand-in daemon received, parsed. */
  async function chatRequests() {
    const { frames } = await (await fetch(`${daemonBase}/__control/frames`)).json();
    return frames.map((f) => JSON.parse(f.text)).filter((f) => f.type === "chat_request");
  }

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_STEP_MS: "10" } });
    await signIn(app);
    await waitFor(
      () => app.execute(`return document.querySelector('[data-testid="chat-status"]')?.textContent === "● connected";`),
      { timeout: 60000, what: "the local agent's chat to connect" },
    );
    const url = await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).url;`);
    daemonBase = url.replace(/^ws:/, "http:").replace(/\/ws$/, "");
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  test("the rail opens Memory with the stored conversations, fifteen at a time", async () => {
    await clickButton(app, "Memory", '[data-testid="sidebar"]');
    await untilText(app, "Could you keep an eye on new agent-memory papers?");
    await waitFor(async () => (await count('[data-testid="session-card"]')) === 15, { what: "fifteen sessions" });
    // The first card is open at once, its last run unfolded.
    await untilText(app, "The first scan runs next Monday.");
    await clickButton(app, "Load 15 more sessions…", '[data-testid="conversations-tab"]');
    await untilText(app, "All sessions loaded");
    assert.equal(await count('[data-testid="session-card"]'), 18);
  });

  test("a search finds a stored conversation by its text", async () => {
    await fillField(app, 'input[placeholder="Search conversations…"]', "Lisbon");
    await clickButton(app, "Search", '[data-testid="conversations-tab"]');
    await untilText(app, "Conversations containing “Lisbon”");
    await waitFor(async () => (await count('[data-testid="session-card"]')) === 1, { what: "one match" });
    assert.equal(await count(cardCss(STORED)), 1);
  });

  test("it opens in the local agent's chat, and the next message continues that session at the daemon", async () => {
    const before = await chatRequests();
    await app.click(await app.find(`${cardCss(STORED)} button[aria-label="${OPEN_IN_CHAT}"]`));
    await waitFor(
      () =>
        app.execute(
          `const panel = document.querySelector('[data-testid="chat-panel"]');
           return !!panel && panel.innerText.includes("What is the weather in Lisbon?")
             && panel.innerText.includes("Sunny, 21 °C, light wind from the north.");`,
        ),
      { what: "the stored conversation in the chat" },
    );
    assert.equal(
      await app.execute(`return document.querySelector('[data-testid="chat-title"]').textContent;`),
      "Local agent",
    );
    await waitFor(
      () =>
        app.execute(`return document.querySelector(arguments[0]).innerText.includes("current");`, [cardCss(STORED)]),
      {
        what: "the card marked current",
      },
    );

    await fillField(app, '[data-testid="composer"] textarea', "And what about tomorrow?");
    await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
    await untilText(app, "You said: And what about tomorrow?");
    const sent = (await chatRequests()).slice(before.length);
    assert.equal(sent.length, 1);
    assert.equal(sent[0].message, "And what about tomorrow?");
    assert.equal(sent[0].session_id, STORED);
  });

  test("the context tab shows the persona, filters by category and deletes a learning note at the gateway", async () => {
    await clickButton(app, "◈Context Memories", '[data-testid="memory-page"]');
    await untilText(app, "◈ SOUL.md");
    await untilText(app, "Weekly scans run on Mondays.");
    await clickButton(app, "fact 3", '[data-testid="category-chips"]');
    await waitFor(async () => (await count('[data-testid="learning-note"]')) === 3, { what: "the fact notes" });

    const noteCss = '[data-testid="learning-note"]';
    const lisbon = await app.execute(
      `return [...document.querySelectorAll(arguments[0])].findIndex((n) => n.textContent.includes("The user lives in Lisbon."));`,
      [noteCss],
    );
    assert.ok(lisbon >= 0);
    const scope = `${noteCss}:nth-of-type(${lisbon + 1})`;
    await clickButton(app, "Delete note", scope);
    await clickButton(app, "Confirm", scope);
    await waitFor(async () => (await count(noteCss)) === 2, { what: "the note to go" });
    const stored = await (await fetch(`${GATEWAY}/__control/state/learningNotes`)).json();
    assert.ok(!stored.some((n) => n.content === "The user lives in Lisbon."));
  });
});
