// A page whose process keeps crashing, on the real executable: the window never stays on a dead page. The
// first crash loads the page again on its own; a second one soon after asks the user, in a native window,
// to load it again or quit. Reload brings a working page whose note names only what was said; Quit ends
// the app as a normal quit does, its daemons with it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  KEYS,
  answerDialog,
  closeApp,
  daemonsOf,
  fillField,
  launchApp,
  pageProcessOf,
  processRunning,
  signIn,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  untilText,
  visibleWindows,
  waitFor,
  windowTextReader,
  windowsOf,
} from "./harness.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";
// The shell's log lines (src/shell/gtk/web_view.cpp) and the page's note (web/src/app/pageRestart.ts).
const RELOADED = "the page's process crashed; loading the page again\n";
const ASKING = "the page's process crashed again within a minute; asking whether to load it again\n";
const RELOADED_BY_USER = "loading the page again at the user's word\n";
const QUITTING = "the page keeps stopping; quitting at the user's word\n";
const NOTHING_SAID = "The page stopped unexpectedly and was loaded again. No conversation was open.";

const occurrences = (text, line) => text.split(line).length - 1;

/** Kills the page's process, once the page running now is another than `previous`; answers the one killed. */
async function crashPage(app, previous = null) {
  const page = await waitFor(
    () => {
      const pid = pageProcessOf(app.pid);
      return pid !== undefined && pid !== previous && pid;
    },
    { timeout: 60000, what: "a page process" },
  );
  process.kill(page, "SIGKILL");
  return page;
}

/** Waits until the window shows a working page (connected to the local agent) with the restart note. */
async function untilNoteShown(app, display) {
  const [window] = await waitFor(() => windowsOf(display, app.pid), { what: "the window" });
  const shown = windowTextReader(app, display, window);
  let copied = "";
  return waitFor(
    () => {
      copied = shown();
      return copied.includes("The page stopped unexpectedly") && copied.includes("● connected") && copied;
    },
    { timeout: 60000, interval: 1000, what: "the reloaded page's note" },
  ).catch((error) => {
    throw new Error(`${error.message}; the window showed: ${JSON.stringify(copied)}`);
  });
}

/** Signs in and waits for the local agent's chat; answers its daemon. */
async function connected(app) {
  await signIn(app);
  await untilChatConnected(app, 60000);
  const agentId = await app.execute(`return localStorage.getItem("zudodure-local-agent-id");`);
  const [daemon] = daemonsOf(app, agentId);
  assert.ok(daemon, "the local agent's daemon");
  return daemon;
}

/** At the smallest window a note of the dashboard's own wider than the chat (the restart note is one) wraps. */
async function notesWrapInChat(app) {
  const rect = await app.rect();
  await app.setRect({ width: 900, height: 600 });
  try {
    await waitFor(async () => (await app.execute("return window.innerWidth;")) <= 900, { what: "the small window" });
    const command = "/" + "unknown".repeat(40);
    await fillField(app, '[data-testid="composer"] textarea', command);
    await app.pressKeys(KEYS.ENTER);
    await untilText(app, `Unknown command: ${command}`);
    const cut = await app.execute(
      `const list = document.querySelector('[data-testid="message-list"]');
       const note = [...list.querySelectorAll("div")].find((e) => e.textContent.startsWith("Unknown command:"));
       return note.scrollWidth > note.clientWidth + 1 || note.getBoundingClientRect().right > list.getBoundingClientRect().right + 0.5 || list.scrollWidth > list.clientWidth;`,
    );
    assert.equal(cut, false, "the note runs past the chat's edge");
  } finally {
    await app.setRect({ width: rect.width, height: rect.height });
  }
}

/**
 * Crashes the page, waits for it to come back with its note, and crashes it again. The second crash waits
 * for the page: a page process killed while WebKit still launches it takes the whole application down
 * ("readPIDFromPeer: Unexpected short read"), which is no crash of a page.
 */
async function crashTwice(app, display) {
  const first = await crashPage(app);
  // The driver's session ends with the page: from here the log and the window tell the rest.
  await waitFor(() => app.log.includes(RELOADED), { timeout: 30000, what: "the reload's log line" });
  const text = await untilNoteShown(app, display);
  assert.ok(text.includes(NOTHING_SAID), text);
  await crashPage(app, first);
}

describe("a page that keeps crashing", () => {
  let x, gateway;
  before(async () => ([x, gateway] = await Promise.all([startXvfb(), startStandinGateway()])));
  after(() => {
    gateway?.stop();
    x?.stop();
  });

  test("a second crash soon after asks; Reload brings a working page that names no conversation", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const known = visibleWindows(x.display, WINDOW_TITLE);
      const daemon = await connected(app);
      // A note is no conversation: the restart notes below must not count it.
      await notesWrapInChat(app);
      await crashTwice(app, x.display);
      // Within a minute of the first reload the user is asked; past it (a very slow machine) the page
      // comes back on its own. Either way it comes back.
      await waitFor(() => app.log.includes(ASKING) || occurrences(app.log, RELOADED) === 2, {
        timeout: 30000,
        what: "the answer to the second crash",
      });
      if (app.log.includes(ASKING)) {
        await answerDialog(x.display, WINDOW_TITLE, known, ["Return"]);
        await waitFor(() => app.log.includes(RELOADED_BY_USER), { what: "the reload at the user's word" });
      }
      // The first restart's note was no conversation: the note says nothing was lost.
      const text = await untilNoteShown(app, x.display);
      assert.ok(text.includes(NOTHING_SAID), text);
      assert.ok(!text.includes("Lost with it"), text);
      assert.ok(processRunning(daemon), "the daemon ran on");
    } finally {
      await closeApp(app);
    }
  });

  test("Quit ends the app and its daemons as a normal quit does", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const known = visibleWindows(x.display, WINDOW_TITLE);
      const daemon = await connected(app);
      await crashTwice(app, x.display);
      await waitFor(() => app.log.includes(ASKING), { timeout: 30000, what: "the question" });
      await answerDialog(x.display, WINDOW_TITLE, known, ["alt+q"]);
      await waitFor(() => app.log.includes(QUITTING), { what: "the quit at the user's word" });
      await waitFor(() => !processRunning(app.pid), { timeout: 30000, what: "the app to end" });
      assert.ok(!processRunning(daemon), "the daemon ended with the app");
    } finally {
      await closeApp(app);
    }
  });
});
