// The pages beside the open chat column, at the window's first size (1280×800, the page gets about a third)
// and at 900×600: the Overview, the Tasks and the Market show every text whole and nothing past the page's
// edge; the Market's tabs wrap, and its detail panel lies over the grid with its close button in view. With
// the chat closed the page is wide again and the panel stands beside the grid.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { MARKET_TABS, openCatalogCard, showMarketTab, showPage } from "./tour.mjs";
import {
  clickButton,
  cutTexts,
  launchApp,
  signIn,
  startStandinGateway,
  startXvfb,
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
    app = await launchApp({ display: x.display });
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

  for (const size of [
    { width: 1280, height: 800 },
    { width: 900, height: 600 },
  ]) {
    test(`${size.width}×${size.height}: the Overview, the Tasks and the Market show every text whole`, async () => {
      if ((await app.execute("return innerWidth")) !== size.width) {
        await app.setRect(size);
        await waitFor(async () => (await app.execute("return innerWidth")) === size.width, {
          what: "the window's size",
        });
      }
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
  }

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
