import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readMode, resolveTheme, THEME_COLORS, THEME_STORAGE_KEY } from "./mode";
import { stubSystemPreference } from "./systemPreference.testkit";
import pageDocument from "../../../index.html?raw";

// The page document repeats the theme rule in a plain script before the first paint; these cases run that
// very script and hold it to the module's answer.
const inlineScripts = [...pageDocument.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);

function runInlineScript() {
  new Function(inlineScripts[0])();
}

function themeColor() {
  return document.querySelector('meta[name="theme-color"]:not([media])')?.getAttribute("content");
}

beforeEach(() => {
  document.documentElement.className = "";
  document.head.innerHTML = '<meta name="theme-color" content="#1e1e1e" />';
});

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the page document's inline theme script", () => {
  it("is the one classic script of the page", () => {
    expect(inlineScripts).toHaveLength(1);
  });

  const stored = ["light", "dark", "system", null, "sepia"] as const;
  const cases = stored.flatMap((value) => [true, false].map((prefersDark) => ({ value, prefersDark })));

  it.each(cases)("stored $value, system dark=$prefersDark: same theme as the module", ({ value, prefersDark }) => {
    if (value !== null) localStorage.setItem(THEME_STORAGE_KEY, value);
    stubSystemPreference(prefersDark);
    const theme = resolveTheme(readMode());

    runInlineScript();

    expect([...document.documentElement.classList]).toEqual([theme]);
    expect(themeColor()).toBe(THEME_COLORS[theme]);
  });

  it("sets only the theme-colour declaration without a media attribute", () => {
    document.head.innerHTML =
      '<meta name="theme-color" media="(prefers-color-scheme: light)" content="#abcdef" />' +
      '<meta name="theme-color" content="#1e1e1e" />';
    localStorage.setItem(THEME_STORAGE_KEY, "light");
    stubSystemPreference(true);

    runInlineScript();

    const metas = document.querySelectorAll('meta[name="theme-color"]');
    expect(metas[0].getAttribute("content")).toBe("#abcdef");
    expect(metas[1].getAttribute("content")).toBe("#ffffff");
  });

  it.each([
    {
      name: "storage throws",
      arrange: () => {
        stubSystemPreference(false);
        vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
          throw new DOMException("denied", "SecurityError");
        });
      },
    },
    {
      name: "the theme-colour declaration is missing",
      arrange: () => {
        stubSystemPreference(false);
        document.head.innerHTML = "";
      },
    },
    {
      name: "media queries are unavailable",
      arrange: () => {
        vi.stubGlobal("matchMedia", undefined);
      },
    },
  ])("starts dark when $name", ({ arrange }) => {
    arrange();
    runInlineScript();
    expect([...document.documentElement.classList]).toEqual(["dark"]);
  });
});
