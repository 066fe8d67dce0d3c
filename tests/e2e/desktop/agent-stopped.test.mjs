// A local agent that is not running, on the real executable: the user always learns why. A daemon that ends
// as it starts is a failed start that says why in the chat; a daemon killed while connected is said to
// have stopped, with how to start it, and a message sent with Send starts it again; a page whose process crashes
// mid-run is loaded again and says what was lost.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  KEYS,
  closeApp,
  daemonsOf,
  fillField,
  launchApp,
  pageProcessOf,
  pageText,
  signIn,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  untilText,
  waitFor,
  windowTextReader,
  windowsOf,
} from "./harness.mjs";

// The chat's own texts (web/src/lib/agents/agentStopped.ts, localConnection.ts, app/pageRestart.ts).
const START_AGAIN = "Send a message to start it again, or use Run on the Overview page.";
const CONNECTION_LOST = "The connection to the agent was lost — waiting for it to come back…";
const STOPPED_BY_KILL = "The agent's daemon stopped (killed by signal 9 (SIGKILL)).";

const localAgentId = (app) => app.execute(`return localStorage.getItem("zudodure-local-agent-id");`);

async function send(app, message) {
  await fillField(app, '[data-testid="composer"] textarea', message);
  await app.pressKeys(KEYS.ENTER);
}

/** Signs in and starts an answer that streams for a minute; answers the local agent and its daemon. */
async function answering(app) {
  await signIn(app);
  await untilChatConnected(app, 60000);
  await send(app, "[scenario:cancel] keep going");
  await untilText(app, "Working on it");
  const agentId = await localAgentId(app);
  const [daemon] = daemonsOf(app, agentId);
  assert.ok(daemon, "the local agent's daemon");
  return { agentId, daemon };
}

describe("a local agent that is not running", () => {
  let x, gateway;
  before(async () => ([x, gateway] = await Promise.all([startXvfb(), startStandinGateway()])));
  after(() => {
    gateway?.stop();
    x?.stop();
  });

  test("a daemon that ends as it starts is a failed start, and the chat says why and how to try again", async () => {
    // A module that cannot be loaded, as in a clone of the stand-in daemon without its packages.
    const missing = "/nonexistent/zd-missing-module.cjs";
    const app = await launchApp({ display: x.display, env: { NODE_OPTIONS: `--require=${missing}` } });
    try {
      await signIn(app);
      const note = await waitFor(
        async () => {
          const text = await pageText(app);
          const at = text.indexOf("Could not start the agent daemon: the agent's daemon stopped (exit code 1)");
          return at >= 0 && text.slice(at);
        },
        { timeout: 60000, what: "the chat's note that the agent stopped" },
      );
      assert.match(note, /^[^\n]*; the last lines of its error output:\n/);
      assert.ok(note.includes(`\nError: Cannot find module '${missing}'\n`), note);
      assert.ok(note.includes(`\n${START_AGAIN}`), note);
      assert.equal(
        await app.execute(`return document.querySelector('[data-testid="chat-status"]').textContent;`),
        "● disconnected",
      );

      // The command itself: a failure that says so, and nothing registered that claims to run.
      const agentId = await localAgentId(app);
      const started = await app.invoke("start_agent_daemon", { agentId });
      assert.ok(started.error?.startsWith("the agent's daemon stopped (exit code 1); "), JSON.stringify(started));
      assert.ok(started.error.includes(`Error: Cannot find module '${missing}'`), started.error);
      assert.deepEqual(await app.invoke("get_agent_daemon", { agentId }), { error: "agent daemon is not running" });
      assert.deepEqual(daemonsOf(app, agentId), []);
    } finally {
      await closeApp(app);
    }
  });

  test("a daemon killed while connected is said to have stopped; a message sent with Send starts it again", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const { agentId, daemon } = await answering(app);
      process.kill(daemon, "SIGKILL");

      // The chat says at once that it stopped, in place of waiting for it, and ends the answer.
      await untilText(app, `${STOPPED_BY_KILL}\n${START_AGAIN}`);
      const stopped = await pageText(app);
      assert.ok(!stopped.includes(CONNECTION_LOST), stopped);
      assert.ok(stopped.includes("⚠ the agent stopped"), stopped);
      // The shell answers without waiting out its health wait.
      assert.deepEqual(await app.invoke("get_agent_daemon", { agentId }), {
        error: "the agent's daemon stopped (killed by signal 9 (SIGKILL)).",
      });

      // A message starts it again (and is not sent), sent with Send as the note says; once connected, the
      // next one is answered.
      await fillField(app, '[data-testid="composer"] textarea', "hello again");
      const sendButton = await app.find('[data-testid="composer"] button[aria-label="Send"]');
      assert.equal(await app.execute(`return arguments[0].disabled;`, [sendButton]), false, "Send takes the message");
      await app.click(sendButton);
      await untilText(app, "Starting the agent…");
      await untilChatConnected(app, 60000);
      await waitFor(
        () =>
          app.execute(`return document.querySelector('[data-testid="composer"] textarea').value === "hello again";`),
        { what: "the unsent message kept in the composer" },
      );
      await app.pressKeys(KEYS.ENTER);
      await untilText(app, "You said: hello again");
      const chat = await app.execute(`return document.querySelector('[data-testid="message-list"]').innerText;`);
      assert.ok(!chat.includes(CONNECTION_LOST), chat);
      assert.ok(chat.lastIndexOf("You said: hello again") > chat.indexOf(STOPPED_BY_KILL), chat);
      assert.equal(daemonsOf(app, agentId).length, 1);
    } finally {
      await closeApp(app);
    }
  });

  test("a page whose process crashes mid-answer is loaded again and says what was lost", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const { agentId, daemon } = await answering(app);
      const page = pageProcessOf(app.pid);
      assert.ok(page, "the page's process");
      process.kill(page, "SIGKILL");

      // The driver's session ends with the page: what the user sees is read as the user would take it,
      // selected and copied from the window.
      const line = "the page's process crashed; loading the page again\n";
      await waitFor(() => app.log.includes(line), { what: "the reload's log line" });
      // This application's window (another one's may not have gone yet).
      const [window] = await waitFor(() => windowsOf(x.display, app.pid), { what: "the window" });
      const shown = windowTextReader(app, x.display, window);
      let copied = "";
      const text = await waitFor(
        () => {
          copied = shown();
          return copied.includes("The page stopped unexpectedly") && copied.includes("● connected") && copied;
        },
        { timeout: 60000, interval: 1000, what: "the reloaded page's note" },
      ).catch((error) => {
        throw new Error(`${error.message}; the window showed: ${JSON.stringify(copied)}`);
      });
      assert.ok(
        text.includes(
          "The page stopped unexpectedly and was loaded again. Lost with it: the conversation with Local agent, " +
            "and the answer it was writing.",
        ),
        text,
      );
      assert.deepEqual(daemonsOf(app, agentId), [daemon], "the same daemon ran on");
    } finally {
      await closeApp(app);
    }
  });
});
