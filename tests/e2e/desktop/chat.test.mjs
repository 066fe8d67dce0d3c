// The chat's main road on the real executable under Xvfb, with nothing faked: from an empty data
// directory the user signs in with a password at the stand-in gateway, the native side starts the
// stand-in daemon for the local agent, the chat tab connects, answers stream back, an approval card is
// answered, a cloud agent's chat says so when the gateway cannot be reached, and quitting leaves no daemon
// process behind.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  fillField,
  launchApp,
  makeDirs,
  processesMentioning,
  signIn,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";
import { openCloudChat, sendMessage } from "./scriptedAnswers.mjs";

describe("chat on the desktop", () => {
  let x, gateway, app;
  const dirs = makeDirs();

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, dirs, env: { ZUDODURE_STANDIN_STEP_MS: "20" } });
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  test("sign in with a password; the local agent's daemon starts and the chat tab connects", async () => {
    await untilText(app, "Sign in to Zideve AI");
    await signIn(app);
    await untilChatConnected(app);
    assert.equal(
      await app.execute(`return document.querySelector('[data-testid="chat-title"]').textContent;`),
      "Local agent",
    );
    assert.ok(processesMentioning(dirs.data).length >= 1, "a daemon runs for the local agent");
  });

  async function send(message) {
    // The composer is locked until the previous answer has ended, which may come after its text.
    await waitFor(
      () => app.execute(`return document.querySelector('[data-testid="composer"] textarea')?.disabled === false;`),
      {
        what: "the composer to take a message",
      },
    );
    await fillField(app, '[data-testid="composer"] textarea', message);
    await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
  }

  test("a message streams back", async () => {
    await send("hello from the desktop");
    await untilText(app, "You said: hello from the desktop");
  });

  test("an approval card is answered and the run goes on", async () => {
    await send("[scenario:shell] list my documents");
    await untilText(app, "Shell command approval required");
    await app.execute(
      `[...document.querySelectorAll('[data-testid="chat-panel"] button')].find((b) => b.textContent.trim() === "Approve").click();
       return true;`,
    );
    await untilText(app, "Approved");
    await untilText(app, "The command ran: your Documents folder holds report.pdf.");
  });

  test("a cloud agent's chat with the gateway stopped says it could not be reached, as the pages do", async () => {
    await openCloudChat(app);
    gateway.stop();
    await waitFor(
      () =>
        fetch(GATEWAY).then(
          () => false,
          () => true,
        ),
      { what: "the gateway to stop" },
    );
    await sendMessage(app, "are you there?");
    const chat = await waitFor(
      async () => {
        const text = await app.execute(`return document.querySelector('[data-testid="message-list"]').innerText;`);
        return text.includes("⚠") && text;
      },
      { timeout: 30000, what: "the answer's failure" },
    );
    // The engine's own text ("Load failed") says nothing of what failed or where.
    assert.ok(chat.includes(`⚠ Could not reach ${GATEWAY} — the request never completed.`), chat);
  });

  test("quitting leaves no daemon process behind", async () => {
    const daemons = processesMentioning(dirs.data);
    assert.ok(daemons.length >= 1);
    await app.execute(
      "setTimeout(() => window.__ZUDODURE__.invoke('plugin:process|exit', { code: 0 }), 50); return true;",
    );
    await waitFor(() => processesMentioning(dirs.data).length === 0, { timeout: 10000, what: "every daemon to end" });
  });
});
