// The page document's inline theme script in a real browser: the theme is on the page before the first
// frame is drawn, from the stored mode or the system preference, and dark whenever storage fails. Once the
// front-end has started, its theme store holds the page to the same rule, except that storage it cannot
// read counts as "system" there, so the system's theme follows the dark first frame.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { distDir, launchChromium, requireDist, serveDist } from "./support.mjs";

// Runs before any script of the page: notes the theme as the first animation frame sees it, which is
// before the page is first painted.
function recordFirstFrame() {
  window.__firstFrame = new Promise((resolve) =>
    requestAnimationFrame(() => {
      const meta = document.querySelector('meta[name="theme-color"]:not([media])');
      resolve({ classes: [...document.documentElement.classList], themeColor: meta?.getAttribute("content") });
    }),
  );
}

// Each runs in the page before its scripts (serialised: they see only their argument, not this module).
const storage = {
  absent: { script: () => {} },
  stored: (value) => ({ script: (stored) => localStorage.setItem("zudodure-theme", stored), arg: value }),
  getItemThrows: {
    script: () => {
      Storage.prototype.getItem = () => {
        throw new DOMException("storage disabled", "SecurityError");
      };
    },
  },
  accessThrows: {
    script: () => {
      Object.defineProperty(window, "localStorage", {
        configurable: true,
        get() {
          throw new DOMException("storage disabled", "SecurityError");
        },
      });
    },
  },
};

const DARK = { classes: ["dark"], themeColor: "#1e1e1e", surface: "rgb(30, 30, 30)", scheme: "dark" };
const LIGHT = { classes: ["light"], themeColor: "#ffffff", surface: "rgb(255, 255, 255)", scheme: "light" };

const cases = [
  { name: '"system" with the system dark', arrange: storage.stored("system"), system: "dark", expected: DARK },
  { name: '"system" with the system light', arrange: storage.stored("system"), system: "light", expected: LIGHT },
  { name: "nothing stored, system dark", arrange: storage.absent, system: "dark", expected: DARK },
  { name: "nothing stored, system light", arrange: storage.absent, system: "light", expected: LIGHT },
  { name: '"light" stored, system dark', arrange: storage.stored("light"), system: "dark", expected: LIGHT },
  { name: '"dark" stored, system light', arrange: storage.stored("dark"), system: "light", expected: DARK },
  { name: "an unknown value, system light", arrange: storage.stored("sepia"), system: "light", expected: LIGHT },
  {
    name: "storage reads throw, system light",
    arrange: storage.getItemThrows,
    system: "light",
    expected: DARK,
    started: LIGHT,
  },
  {
    name: "storage access throws, system light",
    arrange: storage.accessThrows,
    system: "light",
    expected: DARK,
    started: LIGHT,
  },
];

describe("inline theme script", () => {
  let browser;
  let server;
  before(async () => {
    requireDist();
    browser = await launchChromium();
    server = await serveDist();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const { name, arrange, system, expected, started = expected } of cases) {
    test(`${name}: ${expected.classes[0]} before the first paint`, { timeout: 30000 }, async () => {
      const context = await browser.newContext({ colorScheme: system });
      try {
        const page = await context.newPage();
        await page.addInitScript(arrange.script, arrange.arg);
        await page.addInitScript(recordFirstFrame);
        await page.goto(`${server.origin}/index.html`);
        assert.deepEqual(await page.evaluate(() => window.__firstFrame), {
          classes: expected.classes,
          themeColor: expected.themeColor,
        });
        // Started, the front-end applies its theme; the style sheet takes its colours from the class.
        await page.waitForFunction(
          (theme) =>
            document.styleSheets.length > 0 &&
            !!document.getElementById("root").firstChild &&
            document.documentElement.classList.value === theme,
          started.classes[0],
          { timeout: 10000 },
        );
        assert.deepEqual(
          await page.evaluate(() => ({
            surface: getComputedStyle(document.body).backgroundColor,
            scheme: getComputedStyle(document.documentElement).colorScheme,
          })),
          { surface: started.surface, scheme: started.scheme },
        );
      } finally {
        await context.close();
      }
    });
  }

  test("a page where the browser itself refuses storage starts dark", { timeout: 30000 }, async () => {
    // A data: page has no storage: reading localStorage throws there, with the system light.
    const context = await browser.newContext({ colorScheme: "light" });
    try {
      const page = await context.newPage();
      const documentText = readFileSync(join(distDir, "index.html"), "utf8");
      await page.addInitScript(recordFirstFrame);
      await page.goto(`data:text/html,${encodeURIComponent(documentText)}`);
      assert.equal(
        await page.evaluate(() => {
          try {
            localStorage.getItem("zudodure-theme");
            return "readable";
          } catch {
            return "refused";
          }
        }),
        "refused",
      );
      assert.deepEqual(await page.evaluate(() => window.__firstFrame), {
        classes: DARK.classes,
        themeColor: DARK.themeColor,
      });
    } finally {
      await context.close();
    }
  });
});
