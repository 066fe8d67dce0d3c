// @vitest-environment node
import { compile } from "@tailwindcss/node";
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { beforeAll, describe, expect, it } from "vitest";

// Compiles the real style sheet with Tailwind, as the build does, for the candidate classes a test names.
const stylesDir = path.dirname(fileURLToPath(import.meta.url));
async function compileSheet(candidates: string[]): Promise<string> {
  const css = readFileSync(path.join(stylesDir, "index.css"), "utf8");
  const compiler = await compile(css, { base: stylesDir, onDependency: () => {} });
  return compiler.build(candidates);
}

// The body of the first top-level or nested rule whose selector is exactly `selector`.
function ruleBody(css: string, selector: string): string {
  const escaped = selector.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
  const match = new RegExp(`(^|[}{;])\\s*${escaped}\\s*\\{`).exec(css);
  if (!match) throw new Error(`no rule for ${selector}`);
  let depth = 1;
  const start = match.index + match[0].length;
  for (let i = start; i < css.length; i++) {
    if (css[i] === "{") depth++;
    else if (css[i] === "}" && --depth === 0) return css.slice(start, i);
  }
  throw new Error(`unterminated rule for ${selector}`);
}

// Custom properties declared directly in a rule body (not in nested rules).
function customProperties(body: string): Map<string, string> {
  const props = new Map<string, string>();
  for (const m of body.matchAll(/(?:^|[;{\s])--([a-z0-9-]+)\s*:\s*([^;]*);/g)) props.set(m[1], m[2].trim());
  return props;
}

// `cls` arrives escaped as it stands in a selector (bg-accent\/15).
const PREFIXES: { prefix: string; selector: (cls: string) => string; property: string }[] = [
  { prefix: "bg", selector: (cls) => `.${cls}`, property: "background-color" },
  { prefix: "text", selector: (cls) => `.${cls}`, property: "color" },
  { prefix: "border", selector: (cls) => `.${cls}`, property: "border-color" },
  { prefix: "ring", selector: (cls) => `.${cls}`, property: "--tw-ring-color" },
  { prefix: "divide", selector: (cls) => `:where(.${cls} > :not(:last-child))`, property: "border-color" },
  { prefix: "placeholder", selector: (cls) => `.${cls}::placeholder`, property: "color" },
];

// The two token sets as the compiled sheet declares them: name → "R G B".
function tokenSets(css: string): Record<"light" | "dark", Map<string, string>> {
  return { light: customProperties(ruleBody(css, ":root, .light")), dark: customProperties(ruleBody(css, ".dark")) };
}

const THEMES = ["light", "dark"] as const;
type Theme = (typeof THEMES)[number];

/** WCAG contrast of two "R G B" colours. */
function contrast(a: string, b: string): number {
  const luminance = (rgb: string) => {
    const [r, g, bl] = rgb.split(" ").map((c) => {
      const s = Number(c) / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// Normal text needs 4.5:1 against its background.
const MINIMUM = 4.5;
// The backgrounds pages and cards draw their text on.
const PAGE_BACKGROUNDS = ["surface", "surface-raised"];
// Drawn on the accent and danger fills of buttons, never on a page's own background.
const ON_FILLS = new Set(["fg-on-accent"]);

const repoRoot = path.resolve(stylesDir, "../../..");
const srcDir = path.resolve(stylesDir, "..");

/** The product's source files (tests and test helpers left out), as text. */
function productSources(): string[] {
  return readdirSync(srcDir, { recursive: true, encoding: "utf8" })
    .filter((f) => /\.tsx?$/.test(f) && !/\.(test|testkit)\.tsx?$/.test(f))
    .map((f) => readFileSync(path.join(srcDir, f), "utf8"));
}

// A colour utility naming a token: its prefix, then a name of one of the token families.
const TOKEN_CLASS =
  /\b(?:bg|text|border(?:-[trblxyse])?|ring(?:-offset)?|divide|placeholder|from|via|to|fill|stroke|outline|decoration|caret|accent)-((?:surface|line|fg|accent|danger|success|warn|brand|link|cat)[a-z-]*)/g;

/**
 * A background a row of the table names: a token, or a token whose element (its text included) is drawn
 * at an opacity on the page's `surface`. Tints are left to the desktop test.
 */
interface DocumentedBackground {
  /** As the table writes it: "surface-raised", or "surface-raised at 70 % opacity". */
  key: string;
  token: string;
  opacity: number;
}

interface DocumentedContrast {
  token: string;
  theme: Theme;
  backgrounds: DocumentedBackground[];
  low: number;
  high: number;
}

function documentedBackgrounds(cell: string): DocumentedBackground[] {
  return cell.split(",").flatMap((part) => {
    const named = /^\s*`([\w-]+)`(?:\s+at\s+(\d+)\s*%\s*opacity)?\s*$/.exec(part);
    if (named === null) return [];
    const [, token, percent] = named;
    return [
      { key: part.trim().replaceAll("`", ""), token, opacity: percent === undefined ? 1 : Number(percent) / 100 },
    ];
  });
}

/** The rows of docs/accessibility.md's table of palette colours below the minimum. */
function documentedContrasts(): DocumentedContrast[] {
  const doc = readFileSync(path.join(repoRoot, "docs/accessibility.md"), "utf8");
  return [...doc.matchAll(/^\|\s*`(#?[\w-]+)`\s*\|\s*(light|dark)\s*\|([^|]*)\|\s*([\d.]+)(?:–([\d.]+))?\s*\|/gm)].map(
    ([, token, theme, backgrounds, low, high]) => ({
      token,
      theme: theme as Theme,
      backgrounds: documentedBackgrounds(backgrounds),
      low: Number(low),
      high: Number(high ?? low),
    }),
  );
}

/** An "R G B" colour laid at `opacity` over another. */
function over(top: string, bottom: string, opacity: number): string {
  const [a, b] = [top, bottom].map((rgb) => rgb.split(" ").map(Number));
  return a.map((c, i) => opacity * c + (1 - opacity) * b[i]).join(" ");
}

describe("colour tokens", () => {
  let sets: Record<Theme, Map<string, string>>;
  let css: string;
  beforeAll(async () => {
    css = await compileSheet([]);
    sets = tokenSets(css);
  });

  it("both themes define the same tokens, each an R G B triple, and name their colour scheme", () => {
    expect([...sets.dark.keys()].sort()).toEqual([...sets.light.keys()].sort());
    for (const theme of THEMES) {
      for (const [token, value] of sets[theme]) {
        const channels = value.split(" ");
        expect(channels, `${theme} ${token}: ${value}`).toHaveLength(3);
        for (const c of channels)
          expect(Number(c), `${theme} ${token}: ${value}`).toSatisfy(
            (n: number) => Number.isInteger(n) && n >= 0 && n <= 255 && /^\d+$/.test(c),
          );
      }
      const selector = theme === "light" ? ":root, .light" : ".dark";
      expect(ruleBody(css, selector)).toMatch(new RegExp(`color-scheme:\\s*${theme};`));
    }
  });

  it("every token has a colour utility, and every colour utility paints its own token", () => {
    const source = readFileSync(path.join(stylesDir, "index.css"), "utf8");
    const utilities = [...source.matchAll(/--color-([a-z0-9-]+):\s*rgb\(var\(--([a-z0-9-]+)\)\)/g)];
    expect(utilities.map(([, name]) => name).sort()).toEqual([...sets.light.keys()].sort());
    for (const [, name, token] of utilities) expect(token, `--color-${name}`).toBe(name);
  });

  it("every token a component names is defined", () => {
    const named = new Set(productSources().flatMap((text) => [...text.matchAll(TOKEN_CLASS)].map((m) => m[1])));
    expect(named.size).toBeGreaterThan(0);
    const undefinedTokens = [...named].filter((token) => !sets.light.has(token));
    expect(undefinedTokens).toEqual([]);
  });

  it("the contrast figures in docs/accessibility.md are the palette's", () => {
    const rows = documentedContrasts().filter((row) => sets.light.has(row.token) && row.backgrounds.length > 0);
    expect(rows.some((row) => row.backgrounds.some((b) => b.opacity < 1))).toBe(true);
    for (const { token, theme, backgrounds, low, high } of rows) {
      const colour = (name: string) => sets[theme].get(name)!;
      for (const { key, token: background, opacity } of backgrounds) {
        const page = colour("surface");
        const ratio = contrast(over(colour(token), page, opacity), over(colour(background), page, opacity));
        // The document gives one decimal.
        expect(ratio, `${theme} ${token} on ${key}`).toBeGreaterThanOrEqual(low - 0.05);
        expect(ratio, `${theme} ${token} on ${key}`).toBeLessThan(high + 0.05);
        expect(ratio, `${theme} ${token} on ${key} is not below ${MINIMUM}`).toBeLessThan(MINIMUM);
      }
    }
  });

  it(`a text token below ${MINIMUM}:1 on a page's background is listed in docs/accessibility.md`, () => {
    const textTokens = new Set(
      productSources().flatMap((text) =>
        [...text.matchAll(TOKEN_CLASS)].filter((m) => m[0].startsWith("text-")).map((m) => m[1]),
      ),
    );
    // Listed for one background, a token is exempt on that background only.
    const listed = new Set(
      documentedContrasts().flatMap((row) => row.backgrounds.map((b) => `${row.theme} ${row.token} on ${b.key}`)),
    );
    const figures: string[] = [];
    const unlisted: string[] = [];
    for (const theme of THEMES) {
      for (const token of [...textTokens].filter((t) => !ON_FILLS.has(t)).sort()) {
        for (const background of PAGE_BACKGROUNDS) {
          const ratio = contrast(sets[theme].get(token)!, sets[theme].get(background)!);
          figures.push(`${theme} ${token} on ${background}: ${ratio.toFixed(2)}`);
          const figure = `${theme} ${token} on ${background}`;
          if (ratio < MINIMUM && !listed.has(figure)) unlisted.push(`${figure}: ${ratio.toFixed(2)}`);
        }
      }
    }
    expect(figures.length).toBeGreaterThan(0);
    expect(unlisted, figures.join("\n")).toEqual([]);
  });
});

describe("token utilities", () => {
  let css: string;
  let tokens: string[];
  beforeAll(async () => {
    tokens = [...tokenSets(await compileSheet([])).light.keys()];
    css = await compileSheet(
      tokens.flatMap((token) => PREFIXES.flatMap(({ prefix }) => [`${prefix}-${token}`, `${prefix}-${token}/15`])),
    );
  });

  it.each(PREFIXES)("$prefix-<token> paints with the token's colour", ({ prefix, selector, property }) => {
    for (const token of tokens) {
      const body = ruleBody(css, selector(`${prefix}-${token}`));
      expect(body, `${prefix}-${token}`).toContain(`${property}: rgb(var(--${token}));`);
    }
  });

  it.each(PREFIXES)("$prefix-<token>/15 applies the token at 15 %", ({ prefix, selector, property }) => {
    for (const token of tokens) {
      const body = ruleBody(css, selector(`${prefix}-${token}\\/15`));
      expect(body, `${prefix}-${token}/15`).toContain(
        `${property}: color-mix(in oklab, rgb(var(--${token})) 15%, transparent);`,
      );
    }
  });
});

describe("variants and animations", () => {
  let css: string;
  beforeAll(async () => {
    css = await compileSheet([
      "dark:bg-white/95",
      "animate-pulse",
      "animate-spin",
      "prose",
      "prose-invert",
      "prose-sm",
    ]);
  });

  it("dark: applies inside an element with the class dark, not by the media query", () => {
    const body = ruleBody(css, ".dark\\:bg-white\\/95:where(.dark, .dark *)");
    expect(body).toContain("95%");
    expect(css).not.toContain("prefers-color-scheme");
  });

  it("pulse is no CSS animation (components/pulse.ts steps it); spin turns once a second", () => {
    expect(ruleBody(css, ".animate-pulse")).toMatch(/animation: var\(--animate-pulse\);/);
    expect(css).toMatch(/--animate-pulse: none;/);
    expect(css).not.toContain("@keyframes pulse");
    expect(css).toMatch(/--animate-spin: spin 1s linear infinite;/);
    expect(ruleBody(css, "@keyframes spin")).toMatch(/to\s*\{\s*transform: rotate\(360deg\);/);
  });

  it("fade-in-up rises 6 px from transparent", () => {
    const body = ruleBody(css, "@keyframes fade-in-up");
    expect(ruleBody(body, "from")).toMatch(/opacity: 0;[\s\S]*transform: translateY\(6px\);/);
    expect(ruleBody(body, "to")).toMatch(/opacity: 1;[\s\S]*transform: translateY\(0\);/);
  });

  it("offers the typography styles with the inverted and small variants", () => {
    for (const selector of [".prose", ".prose-invert", ".prose-sm"])
      expect(() => ruleBody(css, selector)).not.toThrow();
  });
});

describe("document rules and component classes", () => {
  let css: string;
  beforeAll(async () => {
    css = await compileSheet([]);
  });

  it.each([
    ["html, body", ["line-height: 1.5;", "font-family: var(--font-sans);"]],
    [
      "body",
      [
        "background-color: rgb(var(--surface));",
        "color: rgb(var(--fg));",
        "-webkit-font-smoothing: antialiased;",
        "overflow: hidden;",
      ],
    ],
    ["code, kbd, pre", ["font-family: var(--font-mono);"]],
    ["*, ::before, ::after", ["box-sizing: border-box;"]],
    ["::-webkit-scrollbar", ["width: 6px;", "height: 6px;"]],
    ["::-webkit-scrollbar-track", ["background: transparent;"]],
    ["::-webkit-scrollbar-thumb", ["background: rgb(var(--line-scroll));", "border-radius: 9999px;"]],
    ["::-webkit-scrollbar-thumb:hover", ["background: rgb(var(--line-scroll-hover));"]],
    [
      ".chat-bubble-user",
      [
        "background-color: rgb(var(--accent-quiet));",
        "color: rgb(var(--fg-on-accent));",
        "max-width: 85%;",
        "margin-left: auto;",
        "border-radius: 12px 4px 12px 12px;",
        "padding: 0.5rem 0.75rem;",
        "font-size: 0.875rem;",
        "line-height: 1.625;",
        "animation: fade-in-up 0.15s ease-out;",
      ],
    ],
    [
      ".chat-bubble-agent",
      [
        "background-color: rgb(var(--surface-raised));",
        "color: rgb(var(--fg));",
        "max-width: 90%;",
        "border-radius: 4px 12px 12px 12px;",
        "padding: 0.5rem 0.75rem;",
        "font-size: 0.875rem;",
        "line-height: 1.625;",
        "animation: fade-in-up 0.15s ease-out;",
      ],
    ],
    [
      ".collapsible-header",
      [
        "display: flex;",
        "align-items: center;",
        "gap: 0.375rem;",
        "cursor: pointer;",
        "user-select: none;",
        "color: rgb(var(--fg-muted));",
        "padding-top: 0.125rem;",
        "padding-bottom: 0.125rem;",
        "font-size: 0.75rem;",
        "line-height: 1rem;",
        "transition: color 0.15s;",
      ],
    ],
    [".collapsible-header:hover", ["color: rgb(var(--fg-secondary));"]],
    [
      ".collapsible-body",
      [
        "background-color: rgb(var(--surface-code));",
        "color: rgb(var(--fg-muted));",
        "border-radius: 0.25rem;",
        "margin-top: 0.25rem;",
        "padding: 0.25rem 0.5rem;",
        "font-family: var(--font-mono);",
        "font-size: 0.75rem;",
        "line-height: 1.625;",
      ],
    ],
    [".context-bar-fill", ["border-radius: 9999px;", "height: 100%;", "transition: all 0.3s;"]],
  ])("%s", (selector, declarations) => {
    const body = ruleBody(css, selector);
    for (const declaration of declarations) expect(body).toContain(declaration);
  });

  it("names the font lists", () => {
    expect(css).toContain('--font-sans: -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif;');
    expect(css).toContain('--font-mono: "Cascadia Code", Consolas, monospace;');
  });
});

describe("the answers' typography", () => {
  // The chat's answers use every typography rule; each keeps out of boxes marked `not-prose` (the tables).
  const CHAT_TYPOGRAPHY = ["prose", "prose-sm", "prose-p:my-1", "prose-headings:text-fg", "prose-code:text-fg"];

  it("keeps out of `not-prose` boxes by the class, not by reading every ancestor's class attribute", async () => {
    const css = await compileSheet(CHAT_TYPOGRAPHY);
    // The sheet nests each element's rule in its class's rule.
    const selectors = [...css.matchAll(/([^{};]+)\{/g)].map((m) => m[1].trim());
    const elementRules = selectors.filter((selector) => selector.includes("not-prose"));
    expect(elementRules.length).toBeGreaterThan(50);
    for (const selector of elementRules) expect(selector).toContain(":not(:where(.not-prose, .not-prose *))");
    expect(css).not.toMatch(/\[class~="?not-prose/);
  });
});
