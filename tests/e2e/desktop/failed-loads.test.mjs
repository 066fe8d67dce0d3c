// Pages whose load fails, on the real executable against the stand-in gateway. With the gateway out of
// reach and with a lapsed session, every page shows the failure with its Reload (Retry on Tasks) and
// nothing drawn from data that never arrived: no empty state, no count of nothing. Reload brings the data
// once the gateway answers, and a refresh that fails leaves what was shown in place.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import {
  clickButton,
  launchApp,
  signIn,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  untilText,
  waitFor,
} from "./harness.mjs";

const PAGE = '[data-testid="page-column"]';

/** Makes the stand-in's main gateway answer every request under /v1/ as `fault` says, until cleared. */
const failEverything = (fault) =>
  fetch(`${GATEWAY}/__control/faults`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ gateway: "main", pathPrefix: "/v1/", times: 0, ...fault }),
  });
const clearFaults = () => fetch(`${GATEWAY}/__control/faults`, { method: "DELETE" });

// Each page (or Memory's tab), the button its failure offers and what it must not claim meanwhile.
const PAGES = [
  { label: "Channels", reload: "Reload", never: ["No conversations yet"] },
  { label: "Memory", reload: "Reload", never: ["No conversation sessions found yet."] },
  {
    label: "Memory",
    tab: "◈Context Memories",
    reload: "Reload",
    reloads: 3,
    never: ["0 notes", "all 0", "SOUL.md not found.", "No agent notes yet.", "No learning notes yet."],
  },
  { label: "Files", reload: "Reload", never: ["0 items", "No files yet"] },
  {
    label: "Tasks",
    reload: "Retry",
    never: ["All (0)", "Active (0)", "Paused (0)", "No tasks yet.", "No agents yet."],
  },
  { label: "Market", reload: "Reload", never: [] },
  { label: "Secrets", reload: "Reload", never: ["No credentials stored yet."] },
  { label: "Quests", reload: "Reload", never: ["No quests are running on this account."] },
];

describe("failed loads on the desktop", () => {
  let x, gateway, app;

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display });
    await signIn(app);
    // The start-up sequence has asked the gateway for what it needs before the faults begin.
    await untilText(app, "Research Assistant");
  });

  afterEach(clearFaults);

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  const pageText = () => app.execute(`return document.querySelector('${PAGE}').innerText;`);

  /** The failures the page shows, once there are `count`: [text, its buttons]. */
  const failures = (count = 1) =>
    waitFor(
      async () => {
        const found = await app.execute(
          `return [...document.querySelectorAll('${PAGE} [role="alert"]')]
             .map((a) => [a.innerText, [...a.querySelectorAll("button")].map((b) => b.textContent.trim())]);`,
        );
        return found.length >= count && found;
      },
      { timeout: 20000, what: `${count} failure(s)` },
    );

  /** Shows the page afresh (and the tab, which loads each time it is chosen). */
  async function showPage({ label, tab }) {
    await clickButton(app, label, '[data-testid="sidebar"]');
    if (tab) await clickButton(app, tab, '[data-testid="memory-page"]');
  }

  /** Shows every page in turn; answers what each got wrong (all of them, for a clear failure). */
  async function everyPageShowsItsFailure(reason) {
    const wrong = [];
    for (const page of PAGES) {
      const name = page.tab ? `${page.label} ${page.tab}` : page.label;
      await showPage(page);
      const shown = await failures(page.reloads);
      const text = await pageText();
      for (const claim of page.never) if (text.includes(claim)) wrong.push(`${name} says "${claim}"`);
      for (const [failure, buttons] of shown) {
        if (!reason.test(failure)) wrong.push(`${name} shows "${failure}"`);
        if (!buttons.includes(page.reload)) wrong.push(`${name} offers no ${page.reload}`);
      }
    }
    return wrong;
  }

  test("with the gateway out of reach, every page shows its failure with Reload, not that the user has nothing", async () => {
    await clickButton(app, "Overview", '[data-testid="sidebar"]');
    await failEverything({ refuse: true });
    assert.deepEqual(await everyPageShowsItsFailure(/Could not reach/), []);
  });

  test("Reload brings the page once the gateway answers again", async () => {
    await failEverything({ refuse: true });
    await clickButton(app, "Files", '[data-testid="sidebar"]');
    await failures();
    await clearFaults();
    await clickButton(app, "Reload", PAGE);
    await untilText(app, "7 items");
    await untilText(app, "weekly-report.md");
    assert.equal(await app.execute(`return document.querySelectorAll('${PAGE} [role="alert"]').length;`), 0);
  });

  test("a refresh that fails leaves the tasks shown, the failure above them", async () => {
    await clickButton(app, "Tasks", '[data-testid="sidebar"]');
    await untilText(app, "Morning news digest");
    await failEverything({ refuse: true });
    await clickButton(app, "Refresh", PAGE);
    await failures();
    const text = await pageText();
    assert.ok(text.includes("Morning news digest"), text);
    assert.match(text, /All \([1-9]\d*\)/);
  });

  // Last: the lapsed session is cleared, and the window stays signed out.
  test("with a lapsed session, every page shows its failure with Reload, not that the user has nothing", async () => {
    await clickButton(app, "Overview", '[data-testid="sidebar"]');
    await failEverything({ status: 401, detail: "Session expired or invalid — please sign in again" });
    assert.deepEqual(await everyPageShowsItsFailure(/session expired|Not logged in/i), []);
  });
});
