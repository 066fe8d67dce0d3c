// Answers of awkward shapes on the real executable, from a cloud agent (the stand-in gateway's chat script)
// and from the local agent (the stand-in daemon's scripted answer): 20,000 quotes inside each other, a list
// nested 3,000 deep and a table of 5,000 rows are drawn, nesting past the chat's bound as its characters, and
// the chat stays usable: no failure in place of the column, both tabs and the composer there, the next
// message answered. Paragraphs of 20 KB and 99 KB of markers (`*[`, `_[`, `*a**`) freeze the window no
// longer than plain words of their size, within a generous factor. A very tall answer is followed to its
// end, its Copy and Retry in view.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchApp,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";
import {
  MARKER_PARAGRAPHS,
  deepShapes,
  longTable,
  openCloudChat,
  repeated,
  scriptAnswer,
  sendMessage,
  tallText,
} from "./scriptedAnswers.mjs";

let x;
let bus;
let gateway;
let app;

before(async () => {
  [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
  app = await launchApp({ display: x.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  // An answer that took the page minutes before must not fail the driver's script calls meanwhile.
  await app.setTimeouts({ script: 600000 });
  await signIn(app);
  await untilChatConnected(app);
});

after(async () => {
  await app?.close();
  gateway?.stop();
  bus?.stop();
  x?.stop();
});

/** The chat tab shown: "Local agent" is the device's local agent. */
async function showTab(label) {
  const tab = await waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll('[role="tab"]')].find((t) => t.title === arguments[0]) ?? null;`,
        [label],
      ),
    { what: `the tab ${label}` },
  );
  await app.click(tab);
  await waitFor(
    () =>
      app.execute(`return document.querySelector('[data-testid="chat-title"]')?.textContent === arguments[0];`, [
        label,
      ]),
    { what: `the chat of ${label}` },
  );
}

/**
 * The newest message of the shown chat, once its answer is drawn whole: its text and what it holds. With
 * `after`, only an answer drawn after that many answers counts.
 */
const drawnAnswer = (after = 0) =>
  waitFor(
    () =>
      app.execute(
        `if (document.querySelectorAll(".chat-bubble-agent").length <= arguments[0]) return null;
         const list = document.querySelector('[data-testid="message-list"]');
         const alert = document.querySelector('[data-testid="chat-panel"] [role="alert"], [role="alert"]');
         if (alert) return { failure: alert.textContent };
         const last = list?.lastElementChild?.previousElementSibling;
         if (!last || !last.querySelector('button[title="Copy response"]') || last.querySelector('[aria-busy="true"]')) return null;
         const bubble = last.querySelector(".chat-bubble-agent");
         return {
           failure: null,
           text: bubble.textContent,
           quotes: bubble.querySelectorAll("blockquote").length,
           lists: bubble.querySelectorAll("ul").length,
           tables: bubble.querySelectorAll('[data-testid="markdown-table"]').length,
         };`,
        [after],
      ),
    { timeout: 300000, interval: 250, what: "the answer drawn" },
  );

/** The chat around the answer still works: both tabs, the composer, and an answer to the next message. */
async function chatStaysUsable(note) {
  const tabs = await app.execute(`return [...document.querySelectorAll('[role="tab"]')].map((t) => t.title);`);
  assert.deepEqual(tabs.sort(), ["Local agent", "Research Assistant"], note);
  await sendMessage(app, `after the ${note}`);
  await untilText(app, `You said: after the ${note}`, 120000);
}

/**
 * At the smallest window the answer keeps within the chat column: nesting as deep as the chat reads must
 * not push the innermost text past the column's edge (the list would scroll sideways).
 */
async function staysInColumn(note) {
  const rect = await app.rect();
  await app.setRect({ width: 900, height: 600 });
  try {
    const overflow = () =>
      app.execute(
        `const list = document.querySelector('[data-testid="message-list"]');
         return list.scrollWidth - list.clientWidth;`,
      );
    await waitFor(async () => (await app.execute("return window.innerWidth;")) <= 900, { what: "the small window" });
    assert.equal(await overflow(), 0, `${note}: the message list scrolls sideways`);
  } finally {
    await app.setRect({ width: rect.width, height: rect.height });
  }
}

const SHAPES = [
  {
    name: "20,000 quotes inside each other",
    text: deepShapes.quotes(20000),
    check: (answer) => {
      // The chat reads 32 of them; the rest are its characters in the innermost quote.
      assert.equal(answer.quotes, 32);
      assert.ok(answer.text.includes(">".repeat(1000) + " deep"));
      return staysInColumn("quotes");
    },
  },
  {
    name: "a list nested 3,000 deep",
    text: deepShapes.list(3000),
    check: (answer) => {
      assert.equal(answer.lists, 32);
      assert.ok(answer.text.includes("- ".repeat(500) + "deep"));
      return staysInColumn("lists");
    },
  },
  {
    name: "table of 5,000 rows",
    text: longTable(5000),
    check: async (answer) => {
      assert.equal(answer.tables, 1);
      // Its box, scrolled to the end, shows the last row (only the rows near the view are drawn).
      const lastRow = () =>
        app.execute(
          `const box = [...document.querySelectorAll('[data-testid="table-scroller"]')].at(-1);
           box.scrollTop = box.scrollHeight;
           return [...box.querySelectorAll('tbody tr:not([aria-hidden]) td:first-child')].at(-1)?.textContent ?? null;`,
        );
      await waitFor(async () => (await lastRow()) === "5000", { what: "the table's last row" });
    },
  },
];

for (const kind of ["cloud", "local"]) {
  describe(`awkward answers from ${kind === "cloud" ? "a cloud agent" : "the local agent"}`, () => {
    before(async () => {
      if (kind === "cloud") await openCloudChat(app);
      else await showTab("Local agent");
    });

    for (const shape of SHAPES) {
      test(`${shape.name} is drawn and the chat stays usable`, async () => {
        await scriptAnswer(app, kind, shape.text);
        await sendMessage(app, `show me ${shape.name}`);
        const answer = await drawnAnswer();
        assert.equal(answer.failure, null, "the chat column shows no failure");
        await shape.check(answer);
        await chatStaysUsable(`${kind} ${shape.name}`);
      });
    }
  });
}

/**
 * A timer the page keeps ticking every 10 ms, started once: the longest gap between two ticks since the
 * last call is the longest time the window answered no input.
 */
const FREEZE_METER = `
  if (!window.__freezeMeter) {
    const meter = (window.__freezeMeter = { last: performance.now(), longest: 0 });
    const tick = () => {
      const now = performance.now();
      meter.longest = Math.max(meter.longest, now - meter.last);
      meter.last = now;
      setTimeout(tick, 10);
    };
    tick();
  }
  window.__freezeMeter.last = performance.now();
  window.__freezeMeter.longest = 0;
  return true;`;

/** Sends a message answered by `text` and answers the longest freeze of the page until it is drawn (ms). */
async function freezeOfAnswer(kind, text, note) {
  await scriptAnswer(app, kind, text);
  const answers = await app.execute(`return document.querySelectorAll(".chat-bubble-agent").length;`);
  await app.execute(FREEZE_METER);
  await sendMessage(app, `show me ${note}`);
  const answer = await drawnAnswer(answers);
  assert.equal(answer.failure, null, `${note}: the chat column shows no failure`);
  // Nothing is lost: the paragraph's last characters are shown, as text where the parser's bound was reached.
  const words = (shown) => shown.replace(/[*_[]/g, "").trimEnd();
  assert.ok(words(answer.text).endsWith(words(text.slice(-200))), note);
  return app.execute("return window.__freezeMeter.longest;");
}

// One paragraph of markers that can each open and close, with nothing between them to match, was read in
// time in the square of its length: 20 KB froze the window for seconds, 99 KB (just under the longest
// block the chat reads as Markdown) for minutes. Each is compared with a paragraph of plain words of its
// size in the same run; the factor is generous (the machine may be busy), the old cost was far above it.
for (const kind of ["cloud", "local"]) {
  describe(`one long paragraph of markers from ${kind === "cloud" ? "a cloud agent" : "the local agent"}`, () => {
    before(async () => {
      if (kind === "cloud") await openCloudChat(app);
      else await showTab("Local agent");
    });

    for (const chars of [20_000, 99_000]) {
      test(`${chars} characters of ${MARKER_PARAGRAPHS.join(", ")} block the window no longer than plain words`, async () => {
        const plain = await freezeOfAnswer(kind, repeated("words ")(chars), `${chars} plain words`);
        for (const unit of MARKER_PARAGRAPHS) {
          const freeze = await freezeOfAnswer(kind, repeated(unit)(chars), `${chars} characters of ${unit}`);
          assert.ok(
            freeze <= 8 * plain + 1500,
            `${chars} characters of ${unit} froze the window ${Math.round(freeze)} ms, plain words ${Math.round(plain)} ms`,
          );
        }
        await chatStaysUsable(`${kind} ${chars} characters of markers`);
      });
    }
  });
}

test("a very tall answer is followed to its end, its Copy and Retry in view", async () => {
  await openCloudChat(app);
  const text = tallText(200000);
  await scriptAnswer(app, "cloud", text);
  await sendMessage(app, "a tall answer please");
  const answer = await drawnAnswer();
  assert.equal(answer.failure, null);
  assert.ok(answer.text.endsWith("The end of the long answer."));
  const inView = () =>
    app.execute(
      `const list = document.querySelector('[data-testid="message-list"]');
       const box = list.getBoundingClientRect();
       const within = (el) => { const r = el.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; };
       const last = list.lastElementChild.previousElementSibling;
       const paragraphs = last.querySelectorAll(".chat-bubble-agent p");
       return {
         tall: last.getBoundingClientRect().height > 32760,
         end: within(paragraphs[paragraphs.length - 1]),
         buttons: ["Copy response", "Retry last message"].every((t) => within(last.querySelector('button[title="' + t + '"]'))),
       };`,
    );
  const seen = await waitFor(
    async () => {
      const now = await inView();
      return now.end && now.buttons ? now : null;
    },
    { timeout: 30000, what: "the end of the tall answer in view" },
  ).catch(async () => inView());
  assert.deepEqual(seen, { tall: true, end: true, buttons: true });
});
