// @vitest-environment node
import { compile } from "@tailwindcss/node";
import { readFileSync } from "node:fs";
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

// token, light "R G B", dark "R G B"
const TOKENS: [string, string, string][] = [
  ["surface", "255 255 255", "30 30 30"],
  ["surface-raised", "246 247 249", "37 37 38"],
  ["surface-overlay", "238 240 243", "45 45 48"],
  ["surface-sunken", "240 242 245", "45 45 45"],
  ["surface-hover", "236 238 241", "42 45 46"],
  ["surface-active", "224 228 233", "55 55 61"],
  ["surface-input", "255 255 255", "60 60 60"],
  ["surface-input-hover", "236 238 241", "74 74 74"],
  ["surface-code", "243 244 246", "30 30 30"],
  ["surface-code-deep", "233 236 240", "13 13 13"],
  ["surface-selected", "207 228 247", "4 57 94"],
  ["line", "204 210 217", "62 62 66"],
  ["line-hover", "179 186 194", "85 85 85"],
  ["line-scroll", "196 201 208", "66 66 66"],
  ["line-scroll-hover", "165 172 182", "85 85 85"],
  ["fg", "31 36 48", "204 204 204"],
  ["fg-secondary", "63 71 87", "157 157 157"],
  ["fg-muted", "91 100 114", "133 133 133"],
  ["fg-subtle", "102 112 128", "110 110 110"],
  ["fg-faint", "131 140 154", "77 77 77"],
  ["fg-ghost", "195 200 208", "62 62 66"],
  ["fg-on-accent", "255 255 255", "255 255 255"],
  ["accent", "0 103 184", "0 120 212"],
  ["accent-hover", "0 90 158", "16 132 216"],
  ["accent-quiet", "14 99 156", "14 99 156"],
  ["accent-quiet-hover", "11 84 134", "17 119 187"],
  ["danger", "196 43 28", "244 71 71"],
  ["danger-hover", "143 26 16", "252 165 165"],
  ["danger-strong", "168 31 18", "224 60 60"],
  ["danger-bg", "253 227 224", "90 29 29"],
  ["danger-bg-subtle", "253 236 235", "58 26 26"],
  ["danger-bg-hover", "248 200 195", "74 32 32"],
  ["danger-line", "232 164 156", "122 32 32"],
  ["danger-line-subtle", "242 201 196", "90 42 42"],
  ["success", "15 123 63", "74 222 128"],
  ["success-hover", "10 92 46", "134 239 172"],
  ["success-strong", "18 137 74", "34 197 94"],
  ["success-bg", "231 246 236", "26 58 26"],
  ["success-bg-hover", "211 236 220", "32 74 32"],
  ["success-line", "169 217 184", "42 90 42"],
  ["warn", "138 92 0", "224 160 96"],
  ["warn-strong", "180 83 9", "234 179 8"],
  ["warn-muted", "111 94 60", "160 146 111"],
  ["warn-bg", "253 247 230", "30 26 16"],
  ["warn-bg-strong", "251 243 216", "37 32 22"],
  ["warn-line", "224 201 138", "78 58 26"],
  ["brand", "180 83 9", "180 83 9"],
  ["brand-hover", "161 73 8", "161 73 8"],
  ["link", "0 103 184", "78 161 211"],
  ["link-hover", "0 90 158", "125 184 232"],
  ["cat-teal", "15 118 110", "78 201 176"],
  ["cat-blue", "26 86 196", "86 156 214"],
  ["cat-lightblue", "0 99 171", "156 220 254"],
  ["cat-purple", "139 63 150", "197 134 192"],
  ["cat-purple-bg", "245 237 248", "42 36 51"],
  ["cat-yellow", "111 100 18", "220 220 170"],
  ["cat-orange", "163 80 42", "206 145 120"],
  ["cat-green", "61 122 46", "181 206 168"],
  ["cat-cyan", "3 105 161", "79 193 255"],
  ["cat-sand", "135 101 27", "215 186 125"],
  ["cat-peach", "163 92 24", "232 167 107"],
];

// `cls` arrives escaped as it stands in a selector (bg-accent\/15).
const PREFIXES: { prefix: string; selector: (cls: string) => string; property: string }[] = [
  { prefix: "bg", selector: (cls) => `.${cls}`, property: "background-color" },
  { prefix: "text", selector: (cls) => `.${cls}`, property: "color" },
  { prefix: "border", selector: (cls) => `.${cls}`, property: "border-color" },
  { prefix: "ring", selector: (cls) => `.${cls}`, property: "--tw-ring-color" },
  { prefix: "divide", selector: (cls) => `:where(.${cls} > :not(:last-child))`, property: "border-color" },
  { prefix: "placeholder", selector: (cls) => `.${cls}::placeholder`, property: "color" },
];

describe("colour tokens", () => {
  let css: string;
  beforeAll(async () => {
    css = await compileSheet([]);
  });

  it.each([
    { theme: "light", selector: ":root, .light", column: 1, scheme: "light" },
    { theme: "dark", selector: ".dark", column: 2, scheme: "dark" },
  ] as const)("the $theme set holds exactly the 61 tokens as R G B triples", ({ selector, column, scheme }) => {
    const body = ruleBody(css, selector);
    expect(body).toMatch(new RegExp(`color-scheme:\\s*${scheme};`));
    const expected = new Map(TOKENS.map((row) => [row[0], row[column]]));
    expect(customProperties(body)).toEqual(expected);
  });

  it("lists 61 distinct tokens", () => {
    expect(new Set(TOKENS.map(([name]) => name)).size).toBe(61);
  });
});

describe("token utilities", () => {
  let css: string;
  const candidates = TOKENS.flatMap(([token]) =>
    PREFIXES.flatMap(({ prefix }) => [`${prefix}-${token}`, `${prefix}-${token}/15`]),
  );
  beforeAll(async () => {
    css = await compileSheet(candidates);
  });

  it.each(PREFIXES)("$prefix-<token> paints with the token's colour", ({ prefix, selector, property }) => {
    for (const [token] of TOKENS) {
      const body = ruleBody(css, selector(`${prefix}-${token}`));
      expect(body, `${prefix}-${token}`).toContain(`${property}: rgb(var(--${token}));`);
    }
  });

  it.each(PREFIXES)("$prefix-<token>/15 applies the token at 15 %", ({ prefix, selector, property }) => {
    for (const [token] of TOKENS) {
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
