// Answers of awkward shapes on the real executable, from a cloud agent (the stand-in gateway's chat script)
// and from the local agent (the stand-in daemon's scripted answer): 20,000 quotes inside each other, a list
// nested 3,000 deep and a table of 5,000 rows are drawn, nesting past the chat's bound as its characters, and
// the chat stays usable: no failure in place of the column, both tabs and the composer there, the next
// message answered. A very tall answer is followed to its end, its Copy and Retry in view.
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
import { deepShapes, longTable, openCloudChat, scriptAnswer, sendMessage, tallText } from "./scriptedAnswers.mjs";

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

/** The newest message of the shown chat, once its answer is drawn whole: its text and what it holds. */
const drawnAnswer = () =>
  waitFor(
    () =>
      app.execute(
        `const list = document.querySelector('[data-testid="message-list"]');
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
