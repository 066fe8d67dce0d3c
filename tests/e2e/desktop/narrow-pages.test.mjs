// The pages beside the open chat column, at the window's first size (1280×800, the page gets about a third)
// and at 900×600: the Overview, the Tasks and the Market show every text whole and nothing past the page's
// edge; the Market's tabs wrap, and its detail panel lies over the grid with its close button in view. With
// the chat closed the page is wide again and the panel stands beside the grid. At both sizes the rail shows
// every entry whole (and scrolls when they do not fit), the context counter stays whole while a run is
// active, and a failed update check says why in the Account menu, beside the button on one line.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { MARKET_TABS, openCatalogCard, showMarketTab, showPage } from "./tour.mjs";
import {
  clickButton,
  cutTexts,
  fillField,
  launchApp,
  signIn,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";

const PAGE = '[data-testid="page-column"]';
const MARKET = '[data-testid="page-services"]';
const PANEL = '[data-testid="catalog-detail"]';

describe("pages beside the chat column", () => {
  let x, gateway, app;

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    // An update endpoint that answers 404, so that every check fails with the updater's own text.
    app = await launchApp({
      display: x.display,
      env: { ZUDODURE_TEST_UPDATER_ENDPOINT: `${GATEWAY}/dashboard/missing.json` },
    });
    await signIn(app);
    await untilChatConnected(app);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  const pageWidth = () => app.execute(`return document.querySelector('${PAGE}').getBoundingClientRect().width;`);
  const rectOf = (css) =>
    app.execute(
      `const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r ? r.toJSON() : null;`,
      [css],
    );

  async function setSize(size) {
    if ((await app.execute("return innerWidth")) === size.width) return;
    await app.setRect(size);
    await waitFor(async () => (await app.execute("return innerWidth")) === size.width, { what: "the window's size" });
  }

  /** Each entry of the rail (and the Account button) as far as it shows: [label, cut off]. */
  const railEntries = () =>
    app.execute(
      `const list = document.querySelector('[data-testid="rail-entries"]').getBoundingClientRect();
       return [...document.querySelectorAll('[data-testid="sidebar"] button')].map((b) => {
         const r = b.getBoundingClientRect();
         const inList = b.closest('[data-testid="rail-entries"]') !== null;
         const cut = r.bottom > innerHeight + 0.5 || (inList && (r.top < list.top - 0.5 || r.bottom > list.bottom + 0.5));
         return [b.textContent.trim(), cut];
       });`,
    );

  for (const size of [
    { width: 1280, height: 800 },
    { width: 900, height: 600 },
  ]) {
    test(`${size.width}×${size.height}: the Overview, the Tasks and the Market show every text whole`, async () => {
      await setSize(size);
      assert.ok((await pageWidth()) < 400, "the chat column leaves the page a narrow strip");

      await showPage(app, "Overview");
      await untilText(app, "Inbox Triage");
      assert.deepEqual(
        await cutTexts(
          app,
          `${PAGE} h1, ${PAGE} h2, ${PAGE} button, [data-testid="stat-card"] div, [data-testid="agent-row"] span`,
        ),
        [],
      );

      await showPage(app, "Tasks");
      await app.click(await app.find('[data-testid="task-card"] > button'));
      await waitFor(() => app.execute(`return !!document.querySelector('[data-testid="task-card"] select');`), {
        what: "the unfolded card",
      });
      assert.deepEqual(
        await cutTexts(
          app,
          `${PAGE} h1, ${PAGE} button, ${PAGE} select, [data-testid="task-card"] > button > span, [data-testid="task-card"] > div div`,
        ),
        [],
      );

      await showPage(app, "Market");
      for (const [tab, ready] of MARKET_TABS) {
        await showMarketTab(app, tab, ready);
        assert.deepEqual(
          await cutTexts(app, `${MARKET} h1, ${MARKET} [role="tab"], ${MARKET} input, ${MARKET} select`),
          [],
          tab,
        );
      }
      assert.deepEqual(await cutTexts(app, `[data-testid="catalog-card"] > span, ${MARKET} [aria-pressed] `), []);

      // No room beside the grid: the panel lies over it, inside the page, its close button in view.
      await openCatalogCard(app, "Fetch");
      const panel = await rectOf(PANEL);
      const page = await rectOf(MARKET);
      assert.equal(
        await app.execute(`return getComputedStyle(document.querySelector('${PANEL}')).position;`),
        "absolute",
      );
      assert.ok(panel.left >= page.left - 0.5 && panel.right <= page.right + 0.5, "the panel stays inside the page");
      assert.deepEqual(await cutTexts(app, `${PANEL} h2, ${PANEL} button`), []);
      await clickButton(app, "Close", PANEL);
      await waitFor(async () => (await rectOf(PANEL)) === null, { what: "the panel to close" });
    });

    test(`${size.width}×${size.height}: the rail shows every entry whole`, async () => {
      await setSize(size);
      const entries = await railEntries();
      assert.deepEqual(
        entries.map(([label]) => label),
        ["Overview", "Channels", "Memory", "Files", "Tools", "Tasks", "Market", "Secrets", "Quests", "Account"],
      );
      assert.deepEqual(
        entries.filter(([, cut]) => cut),
        [],
      );
      assert.deepEqual(await cutTexts(app, '[data-testid="sidebar"] button'), []);
    });

    test(`${size.width}×${size.height}: the context counter stays whole while a run is active`, async () => {
      await setSize(size);
      await waitFor(
        () => app.execute(`return document.querySelector('[data-testid="composer"] textarea')?.disabled === false;`),
        { what: "the composer to take a message" },
      );
      await fillField(app, '[data-testid="composer"] textarea', "[scenario:cancel] take your time");
      await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
      const stop = '[data-testid="composer"] button[aria-label="Stop"]';
      await waitFor(() => app.execute(`return !!document.querySelector('${stop}');`), { what: "the run to start" });
      const counter = await app.execute(
        `const text = document.querySelector('[data-testid="context-text"]');
         const bar = document.querySelector('[data-testid="context-bar"]').getBoundingClientRect();
         const r = text.getBoundingClientRect();
         return { text: text.textContent, cut: text.scrollWidth > text.clientWidth || r.right > bar.right + 0.5 };`,
      );
      // The pulsing "…" says a run is active; the counts before it are whole.
      assert.match(counter.text, /^\d+(\.\d)?[kM]?\/128\.0k…$/);
      assert.equal(counter.cut, false);
      await app.click(await app.find(stop));
      await waitFor(() => app.execute(`return !document.querySelector('${stop}');`), { what: "the run to end" });
    });

    test(`${size.width}×${size.height}: a failed update check says why, beside the button on one line`, async () => {
      await setSize(size);
      await clickButton(app, "Account", '[data-testid="sidebar"]');
      await clickButton(app, "Check for updates", '[role="menu"]');
      await waitFor(
        () =>
          app.execute(`return document.querySelector('[data-testid="update-phase"]')?.textContent === "Check failed";`),
        { what: "the check to fail" },
      );
      const menu = await app.execute(
        `const button = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === "Check for updates");
         const lines = document.createRange();
         lines.selectNodeContents(button.firstChild);
         const row = button.getBoundingClientRect();
         const label = document.querySelector('[data-testid="update-phase"]').getBoundingClientRect();
         const popUp = button.closest('[role="menu"]').parentElement.getBoundingClientRect();
         return {
           lines: lines.getClientRects().length,
           besideIt: label.top >= row.top - 0.5 && label.bottom <= row.bottom + 0.5,
           inWindow: popUp.top >= 0 && popUp.right <= innerWidth,
           reason: document.querySelector('[data-testid="update-failure"]')?.textContent ?? null,
         };`,
      );
      assert.deepEqual(menu, {
        lines: 1,
        besideIt: true,
        inWindow: true,
        reason: `cannot download ${GATEWAY}/dashboard/missing.json: the server answered 404`,
      });
      await clickButton(app, "Account", '[data-testid="sidebar"]');
      await waitFor(() => app.execute(`return !document.querySelector('[role="menu"]');`), {
        what: "the menu to close",
      });
    });
  }

  test("in a window too short for the rail, its entries scroll into view whole", async () => {
    await setSize({ width: 900, height: 600 });
    // The page drawn larger stands in for a window lower than the smallest the shell allows.
    await app.execute(`document.documentElement.style.zoom = "1.6"; return true;`);
    try {
      const scrolled = await app.execute(
        `const list = document.querySelector('[data-testid="rail-entries"]');
         const overflowing = list.scrollHeight > list.clientHeight;
         list.scrollTop = list.scrollHeight;
         const last = [...list.querySelectorAll("button")].at(-1);
         return { overflowing, last: last.textContent.trim(),
                  whole: last.getBoundingClientRect().bottom <= list.getBoundingClientRect().bottom + 0.5 };`,
      );
      assert.deepEqual(scrolled, { overflowing: true, last: "Quests", whole: true });
    } finally {
      await app.execute(`document.documentElement.style.zoom = ""; return true;`);
    }
  });

  test("with the chat closed the page is wide, and the Market's panel stands beside the grid", async () => {
    await app.setRect({ width: 1280, height: 800 });
    await waitFor(async () => (await app.execute("return innerWidth")) === 1280, { what: "the window's size" });
    await clickButton(app, "Close panel", '[data-testid="chat-panel"]');
    await waitFor(async () => (await pageWidth()) > 1000, { what: "the wide page" });

    await openCatalogCard(app, "Fetch");
    const panel = await rectOf(PANEL);
    const grid = await rectOf('[data-testid="catalog-card"]');
    assert.equal(await app.execute(`return getComputedStyle(document.querySelector('${PANEL}')).position;`), "static");
    assert.equal(Math.round(panel.width), 320);
    assert.ok(grid.right <= panel.left, "the grid stays in view beside the panel");
    // Two or three columns of cards, as the width left beside the panel allows.
    const columns = await app.execute(
      `return new Set([...document.querySelectorAll('[data-testid="catalog-card"]')].map((c) => Math.round(c.getBoundingClientRect().left))).size;`,
    );
    assert.ok(columns >= 2, `${columns} columns`);
    assert.deepEqual(
      await cutTexts(app, `[data-testid="catalog-card"] > span, ${MARKET} [role="tab"], ${PANEL} button`),
      [],
    );
    await clickButton(app, "Open chat");
  });
});
