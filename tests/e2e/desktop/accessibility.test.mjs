// axe-core run inside the real window on every page (signed out and in, each page of the rail, the chat
// with messages and an approval card, each dialog, menu and panel open), in the light and the dark theme.
// Any violation of impact "serious" or "critical" fails, except a text drawn in one of the palette's own
// colours that lacks contrast on a background its row in docs/accessibility.md names (per theme): a colour
// listed for one background fails on another, and a palette colour failing that is not listed fails too.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  DIALOGS,
  MARKET_TABS,
  PAGES,
  closeDialogs,
  openCatalogCard,
  openDialog,
  showMarketTab,
  showPage,
} from "./tour.mjs";
import {
  KEYS,
  clickButton,
  fillField,
  launchApp,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";

const repo = resolve(import.meta.dirname, "../../..");
const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const FAILING_IMPACTS = ["serious", "critical"];

// Fixed colours some views draw with beside the tokens: the catalog's item types and the initials tiles.
const FIXED_COLOURS = [
  "#4ec9b0",
  "#569cd6",
  "#9cdcfe",
  "#c586c0",
  "#ce9178",
  "#6a9955",
  "#4fc1ff",
  "#d7ba7d",
  "#d16969",
];

/**
 * The palette's colours per theme, "#rrggbb" → the names of the tokens of that colour (a fixed colour's
 * name is its value).
 */
function palette() {
  const css = readFileSync(join(repo, "web/src/styles/tokens.css"), "utf8");
  const hex = (rgb) => "#" + rgb.map((c) => Number(c).toString(16).padStart(2, "0")).join("");
  const themes = {};
  for (const [theme, block] of [
    ["light", css.slice(css.indexOf(".light"), css.indexOf(".dark"))],
    ["dark", css.slice(css.indexOf(".dark"))],
  ]) {
    themes[theme] = new Map();
    const add = (colour, name) => themes[theme].set(colour, [...(themes[theme].get(colour) ?? []), name]);
    for (const [, name, r, g, b] of block.matchAll(/--([\w-]+):\s*(\d+)\s+(\d+)\s+(\d+);/g)) add(hex([r, g, b]), name);
    for (const colour of FIXED_COLOURS) add(colour, colour);
  }
  return themes;
}

/**
 * Where the docs' table accepts a palette colour below the minimum: "theme/token" → the tokens it names as
 * plain backgrounds, and whether it names a background that is no palette colour (a tint, an opacity).
 */
function documentedContrast() {
  const doc = readFileSync(join(repo, "docs/accessibility.md"), "utf8");
  const rows = new Map();
  for (const [, token, theme, cell] of doc.matchAll(/^\|\s*`(#?[\w-]+)`\s*\|\s*(light|dark)\s*\|([^|]*)\|/gm)) {
    const row = rows.get(`${theme}/${token}`) ?? { plain: new Set(), blended: false };
    for (const part of cell.split(",")) {
      const plain = /^\s*`([\w-]+)`\s*$/.exec(part);
      if (plain) row.plain.add(plain[1]);
      else row.blended = true;
    }
    rows.set(`${theme}/${token}`, row);
  }
  return rows;
}

/** Whether the table accepts text of the colour named `fg` on the background named `bg` (null: no palette colour). */
function accepted(documented, theme, fg, bg) {
  return fg.some((name) => {
    const row = documented.get(`${theme}/${name}`);
    return row !== undefined && (bg === null ? row.blended : bg.some((b) => row.plain.has(b)));
  });
}

/** "rgb(r, g, b)" as "#rrggbb"; a colour drawn with an alpha of its own is none of the palette's. */
function hexOf(css) {
  const [r, g, b, a] = css.match(/[\d.]+/g).map(Number);
  if (a !== undefined && a < 1) return null;
  return "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
}

describe("axe-core in the desktop window", () => {
  let x, bus, gateway, app;
  const colours = palette();
  const documented = documentedContrast();

  before(async () => {
    [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
    app = await launchApp({
      display: x.display,
      env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ZUDODURE_STANDIN_STEP_MS: "0" },
    });
    await app.setTimeouts({ script: 120000 });
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    bus?.stop();
    x?.stop();
  });

  /** Runs axe on the whole window; answers the findings that fail, as lines. */
  async function audit(state, theme) {
    await app.execute(`if (!window.axe) { ${AXE}\n} return true;`);
    // Colours change with short transitions (a theme switch, the pointer leaving a button): contrast is
    // measured once they have arrived.
    await waitFor(
      () =>
        app.execute(
          `return document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== "running");`,
        ),
      { what: `the colour transitions on ${state} to end` },
    );
    const violations = await app.executeAsync(
      `const done = arguments[0];
       // A pulse's dim half step (which may linger up to a step after the pulse ends) is a moment of its
       // animation: contrast is measured at the full step. A constructed sheet, as the page's policy
       // refuses style elements.
       const still = new CSSStyleSheet();
       still.replaceSync('.animate-pulse, [style*="opacity"] { opacity: 1 !important; filter: none !important; }');
       document.adoptedStyleSheets = [...document.adoptedStyleSheets, still];
       // The text's own colour: axe's blends in the opacity of the element and its parents.
       const colourOf = (selector) => {
         const element = document.querySelector(selector);
         return element === null ? null : getComputedStyle(element).color;
       };
       axe
         .run(document, { resultTypes: ["violations"] })
         .then((r) => r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => ({
           impact: n.impact, target: n.target.join(" "), summary: n.failureSummary,
           data: n.any.find((c) => c.id === "color-contrast")?.data ?? null,
           colour: v.id === "color-contrast" ? colourOf(n.target[0]) : null })) })))
         .then(done, (e) => done({ error: String(e) }))
         .finally(() => {
           document.adoptedStyleSheets = document.adoptedStyleSheets.filter((sheet) => sheet !== still);
         });`,
    );
    assert.ok(Array.isArray(violations), `axe failed on ${state}: ${violations.error}`);
    const failing = [];
    for (const v of violations) {
      for (const node of v.nodes) {
        if (!FAILING_IMPACTS.includes(node.impact ?? v.impact)) continue;
        const fg = node.colour !== null ? colours[theme].get(hexOf(node.colour)) : undefined;
        const bg = node.data?.bgColor ? (colours[theme].get(node.data.bgColor) ?? null) : undefined;
        if (v.id === "color-contrast" && fg && bg !== undefined && accepted(documented, theme, fg, bg)) continue;
        const detail = node.data?.fgColor
          ? ` ${fg?.join("/") ?? node.data.fgColor} on ${bg?.join("/") ?? node.data.bgColor} = ${node.data.contrastRatio}`
          : ` ${node.summary.split("\n").slice(1, 2).join("").trim()}`;
        failing.push(`${theme} · ${state}: ${v.id} (${node.impact ?? v.impact}) ${node.target}${detail}`);
      }
    }
    return failing;
  }

  async function chooseTheme(theme) {
    const label = theme === "dark" ? "Dark" : "Light";
    await clickButton(app, "Account", '[data-testid="sidebar"]');
    await clickButton(app, label, '[role="menu"]');
    await waitFor(() => app.execute(`return document.documentElement.classList.contains(arguments[0]);`, [theme]), {
      what: `the ${theme} theme`,
    });
    await app.pressKeys(KEYS.ESCAPE);
  }

  for (const theme of ["light", "dark"]) {
    test(`${theme}: every page, the chat, each dialog, menu and panel`, async () => {
      const failing = [];
      const check = async (state) => failing.push(...(await audit(state, theme)));

      if (theme === "light") {
        await untilText(app, "Sign in to Zideve AI");
        await signIn(app);
        await untilChatConnected(app);
      }
      await chooseTheme(theme);

      for (const { label } of PAGES) {
        await showPage(app, label);
        await check(label);
      }
      await showPage(app, "Market");
      for (const [tab, ready] of MARKET_TABS) {
        await showMarketTab(app, tab, ready);
        await check(`Market ${tab}`);
      }
      await openCatalogCard(app, "Fetch");
      await check("Market detail panel");
      await clickButton(app, "Close", '[data-testid="catalog-detail"]');

      await clickButton(app, "Account", '[data-testid="sidebar"]');
      await check("Account menu");
      await clickButton(app, "Usage & credits", '[role="menu"]');
      await untilText(app, "Monthly plan usage");
      await check("Usage & credits");

      await showPage(app, "Overview");
      await app.click(await app.find('[data-agent-id="agt-inbox-0002"] > button'));
      await check("agent menu");
      await app.pressKeys(KEYS.ESCAPE);

      for (const dialog of DIALOGS) {
        await openDialog(app, dialog);
        await check(`${dialog.name} dialog`);
        await closeDialogs(app);
      }

      // The chat with an answer and an approval card waiting for the user.
      await showPage(app, "Overview");
      await waitFor(
        () => app.execute(`return document.querySelector('[data-testid="composer"] textarea')?.disabled === false;`),
        { what: "the composer" },
      );
      await fillField(app, '[data-testid="composer"] textarea', `[scenario:shell] list my documents (${theme})`);
      await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
      await untilText(app, "Shell command approval required");
      await check("chat with an approval card");
      await clickButton(app, "Approve", '[data-testid="chat-panel"]');
      await untilText(app, "The command ran: your Documents folder holds report.pdf.");
      // The finished answer is read out once, whole, in the panel's live region.
      await waitFor(
        () =>
          app.execute(
            `return document.querySelector('[data-testid="answer-announcer"]').textContent.includes(arguments[0]);`,
            ["The command ran: your Documents folder holds report.pdf."],
          ),
        { what: "the answer in the live region" },
      );
      await check("chat with answers");

      await clickButton(app, "Account", '[data-testid="sidebar"]');
      await clickButton(app, "Sign out", '[role="menu"]');
      await untilText(app, "Sign in to Zideve AI");
      await check("sign-in screen");
      if (theme === "light") {
        await signIn(app);
        await untilChatConnected(app);
      }

      assert.deepEqual(failing, [], `${failing.length} findings:\n${failing.join("\n")}`);
    });
  }
});
