import { createRequire } from "node:module";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { MAX_CONTAINER_DEPTH, WORK_FREE, WORK_PER_CHARACTER } from "./src/features/chat/markdown/nestingLimits";

// Build-time addresses come from the native build (CMake passes them in the environment), so both sides
// use one source. Plain `npm run build` outside CMake falls back to the stand-in gateway on loopback.
const env = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

// Changes to installed library files, made as they are bundled. Each is checked to apply, so a library
// update that moves the changed code stops the build instead of quietly undoing the change.
interface LibraryPatch {
  /** The files it applies to, as paths under node_modules. */
  files: string[];
  cut: RegExp;
  put: string;
}

/** micromark's edit list, and the copy of it that GFM tables bring. */
const EDIT_MAPS = [
  "micromark-util-edit-map/index.js",
  "micromark-util-edit-map/dev/index.js",
  "micromark-extension-gfm-table/lib/edit-map.js",
  "micromark-extension-gfm-table/dev/lib/edit-map.js",
];

/** micromark's tokenizer, as built and as in development. */
const CREATE_TOKENIZERS = ["micromark/lib/create-tokenizer.js", "micromark/dev/lib/create-tokenizer.js"];

/** Where micromark reads the end of a link's text and what follows it. */
const LABEL_ENDS = ["micromark-core-commonmark/lib/label-end.js", "micromark-core-commonmark/dev/lib/label-end.js"];

export const LIBRARY_PATCHES: Record<string, LibraryPatch> = {
  // micromark takes back a construct it tried and dropped by cutting its event list short
  // (`events.length = n`). JavaScriptCore, the desktop window's script engine, copies a whole array
  // whenever its length is cut; GFM's e-mail autolinks are tried at the start of every word, so a
  // paragraph's reading there took time in the square of its length (500,000 characters of words: 17 s,
  // against 0.2 s without that extension). Popping the few events the attempt added costs only what was
  // added.
  "micromark's restore": {
    files: ["micromark/lib/create-tokenizer.js", "micromark/dev/lib/create-tokenizer.js"],
    cut: /context\.events\.length = startEventsIndex;?/,
    put: "while (context.events.length > startEventsIndex) context.events.pop();",
  },
  // micromark opens every container (quote, list item, footnote definition) a line's markers ask for, one
  // inside the other, and its tokenizer nests a call per level: 20,000 ">" overflowed the call stack after
  // half a minute. Past the chat's bound (nestingLimits.ts) no further container opens: the markers are
  // text of the innermost block, as when the line starts no container at all. Both places that look for a
  // new container are bounded: the check after the open ones continued, and the attempt of the next one.
  "containers nested past the bound: the check": {
    files: ["micromark/lib/initialize/document.js", "micromark/dev/lib/initialize/document.js"],
    cut: /\/\/ Check if there is a new container\.\s*self\.containerState = \{\};?/,
    put:
      "// Check if there is a new container, unless they are nested as deep as the chat reads.\n" +
      `    if (continued >= ${MAX_CONTAINER_DEPTH}) return thereIsNoNewContainer(code);\n` +
      "    self.containerState = {};",
  },
  "containers nested past the bound: the attempt": {
    files: ["micromark/lib/initialize/document.js", "micromark/dev/lib/initialize/document.js"],
    cut: /\/\/ Try new containers\.\s*self\.containerState = \{\};?/,
    put:
      "// Try new containers, unless they are nested as deep as the chat reads.\n" +
      `    if (continued >= ${MAX_CONTAINER_DEPTH}) return flowStart(code);\n` +
      "    self.containerState = {};",
  },
  // micromark's edit list (used by setext headings, tables and the closing of quotes and list items)
  // rebuilt the whole event list of the document at each use, the part before the first edit included: a
  // text of many short headings or list items took time in the square of their number (20 KB of setext
  // headings: 4 s). Only what follows the first edit is rebuilt now, and it is cut off by popping (see the
  // restore above) rather than by shortening the list.
  "the edit list's rebuild: the head stays": {
    files: EDIT_MAPS,
    cut: /vecs\.push\(events\.slice\(\)\);?\s*events\.length = 0;?/,
    put: "",
  },
  "the edit list's rebuild: popped, not cut": {
    files: EDIT_MAPS,
    cut: /events\.length = this\.map\[index\]\[0\];?/,
    put: "while (events.length > this.map[index][0]) events.pop();",
  },
  // A link's title runs to its closing mark, which may be lines further on: micromark searches the rest of
  // the paragraph for it, and when it is not there tries again at the next `](`, so a line of `[ (](` took
  // time in the square of its length (20 KB: 0.8 s). A title that reached the paragraph's end unclosed
  // shows that no closing mark of its kind follows where it began, so any title of that kind opened there
  // or later fails at once. (A title opens only after white space, so the escapes the search read from
  // its start are the ones a later search would read.)
  "link titles that cannot close: the record": {
    files: LABEL_ENDS,
    cut: /function tokenizeResource\(effects, ok, nok\) \{\s*return resourceStart;?/,
    put:
      "/** Per tokenizer: where a title of each mark was found running unclosed to the paragraph's end. */\n" +
      "const unclosedTitles = new WeakMap();\n" +
      "function tokenizeResource(effects, ok, nok) {\n" +
      "  const self = this;\n" +
      "  return resourceStart;",
  },
  "link titles that cannot close: the check": {
    files: LABEL_ENDS,
    cut: /return factoryTitle\(\s*effects,\s*resourceTitleAfter,\s*nok,/,
    put:
      "const from = self.now().offset;\n" +
      "      const unclosed = unclosedTitles.get(effects) ?? {};\n" +
      "      if (unclosed[code] !== undefined && unclosed[code] <= from) return nok(code);\n" +
      "      const mark = code;\n" +
      "      const titleFailed = (end) => {\n" +
      "        if (end === null) {\n" +
      "          unclosed[mark] = Math.min(unclosed[mark] ?? from, from);\n" +
      "          unclosedTitles.set(effects, unclosed);\n" +
      "        }\n" +
      "        return nok(end);\n" +
      "      };\n" +
      "      return factoryTitle(effects, resourceTitleAfter, titleFailed,",
  },
  // Neighbouring pieces of plain text in a paragraph are merged into one token after it is read. Each run was
  // taken out of the paragraph's event list with a splice, which moves all that follows it: time in the
  // square of the paragraph's length where runs alternate with other tokens (the link brackets of `[ (](`).
  // The list is now compacted in one pass.
  "plain text runs merged in one pass": {
    files: ["micromark/lib/initialize/text.js", "micromark/dev/lib/initialize/text.js"],
    cut: /function resolveAllText\(events, context\) \{[^]*?events\.splice\(enter \+ 2, index - enter - 2\);?[^]*?return extraResolver/,
    put:
      "function resolveAllText(events, context) {\n" +
      "    let write = 0;\n" +
      "    let index = 0;\n" +
      "    while (index < events.length) {\n" +
      '      if (events[index][1].type !== "data") {\n' +
      "        events[write++] = events[index++];\n" +
      "        continue;\n" +
      "      }\n" +
      "      // A token's enter and exit, then any further data events: one token from the first to the last.\n" +
      "      let next = index + 2;\n" +
      '      while (next < events.length && events[next][1].type === "data") next++;\n' +
      "      if (next !== index + 2) events[index][1].end = events[next - 1][1].end;\n" +
      "      events[write++] = events[index];\n" +
      "      if (index + 1 < events.length) events[write++] = events[index + 1];\n" +
      "      index = next;\n" +
      "    }\n" +
      "    while (events.length > write) events.pop();\n" +
      "    return extraResolver",
  },
  // A bound on the work of one document (nestingLimits.ts): micromark reads characters again for every
  // construct it tries and drops, and after a paragraph is read each closing emphasis or strikethrough run
  // searches back for its opener, to the paragraph's start when none is there. One paragraph of runs that
  // can both open and close, with nothing between them to match (`*[*[…`, `_[`, `*a**`, `~![`), took time
  // in the square of its length (20 KB: 3 s, 99 KB: 2 minutes). The document's tokenizers share one count
  // of characters read and search steps; once it passes the bound, inline tokenizers try no construct (the
  // rest of each paragraph is plain text) and the searches match no more runs (they stay text).
  "the work bound: the count": {
    files: CREATE_TOKENIZERS,
    cut: /let state = initialize\.tokenize\.call\(context, effects\);?/,
    put:
      "const work = (parser.work ??= {\n" +
      "    spent: 0,\n" +
      "    length: 0,\n" +
      `    over() { return this.spent > ${WORK_FREE} + ${WORK_PER_CHARACTER} * this.length; },\n` +
      "    spend() { this.spent++; return this.over(); },\n" +
      "  });\n" +
      "  // Only inline text gives up its constructs; blocks are read as usual.\n" +
      "  const inline = initialize === initialText || initialize === initialString;\n" +
      "  let state = initialize.tokenize.call(context, effects);",
  },
  "the work bound: the inline tokenizers": {
    files: CREATE_TOKENIZERS,
    cut: /import \{ ?resolveAll ?\} from 'micromark-util-resolve-all';?/,
    put:
      "import { resolveAll } from 'micromark-util-resolve-all';\n" +
      "import { string as initialString, text as initialText } from './initialize/text.js';",
  },
  "the work bound: the document's length": {
    files: CREATE_TOKENIZERS,
    // The document's own tokenizer is the one made without a starting point; it is given the whole text.
    cut: /function write\(slice\) \{/,
    put:
      "function write(slice) {\n" +
      "    if (!from) for (const chunk of slice) work.length += typeof chunk === 'string' ? chunk.length : chunk === null ? 0 : 1;",
  },
  "the work bound: each character read": {
    files: CREATE_TOKENIZERS,
    cut: /function go\(code\) \{/,
    put: "function go(code) {\n    work.spent++;",
  },
  "the work bound: no construct tried past it": {
    files: CREATE_TOKENIZERS,
    cut: /if \(!construct\.partial\) \{\s*context\.currentConstruct = construct;?\s*\}/,
    put:
      "if (!construct.partial) {\n" +
      "            context.currentConstruct = construct;\n" +
      "          }\n" +
      "          if (inline && work.over()) return nok(code);",
  },
  "the work bound: the searches for an opener": {
    files: [
      "micromark-core-commonmark/lib/attention.js",
      "micromark-core-commonmark/dev/lib/attention.js",
      "micromark-extension-gfm-strikethrough/lib/syntax.js",
      "micromark-extension-gfm-strikethrough/dev/lib/syntax.js",
    ],
    cut: /while \(open--\) \{/,
    put: "while (open-- && !context.parser.work?.spend()) {",
  },
  // The rest drops code the chat's renderer never reaches. Its trees come from mdast-util-to-hast's own
  // handlers over what the parser read, and raw HTML is shown as text: no <svg> element and no MDX node
  // can be in them.
  "the SVG attribute table": {
    files: ["property-information/index.js"],
    cut: /export const svg = merge\(\[aria, svgBase, xlink, xmlns, xml\], 'svg'\)/,
    put: "export const svg = html",
  },
  "MDX nodes turned into elements": {
    files: ["hast-util-to-jsx-runtime/lib/index.js"],
    cut: /\n {2}if \(node\.type === 'mdxFlowExpression'[^]*?return mdxEsm\(state, node\)\n {2}\}\n/,
    put: "",
  },
  // Both engines have structuredClone. The library's own copy serves only calls that ask for its JSON or
  // lossy modes, and its one user here, mdast-util-to-hast, passes no options.
  "the structuredClone stand-in": {
    files: ["@ungap/structured-clone/esm/index.js"],
    cut: /export default typeof structuredClone === "function" \?[^]*?\(any, options\) => deserialize\(serialize\(any, options\)\);/,
    put: "export default (any) => structuredClone(any);",
  },
};

/** `code` with the named patch made; throws when the code it replaces is not there. */
export function patchLibrary(name: string, code: string): string {
  const { cut, put } = LIBRARY_PATCHES[name];
  if (!cut.test(code)) throw new Error(`${name}: the library no longer has the code this build changes`);
  return code.replace(cut, () => put);
}

export function libraryPatches(): Plugin {
  return {
    name: "library-patches",
    enforce: "pre",
    transform(code, id) {
      const path = id.split("?")[0].replaceAll("\\", "/");
      let patched: string | null = null;
      for (const [name, patch] of Object.entries(LIBRARY_PATCHES)) {
        if (patch.files.some((file) => path.endsWith(`/node_modules/${file}`)))
          patched = patchLibrary(name, patched ?? code);
      }
      return patched === null ? null : { code: patched, map: null };
    },
  };
}

// React and its JSX runtime are CommonJS modules. A bundled call to a CommonJS export goes through the
// module's object, `(0,r.jsx)(…)`, some ten bytes more than a call to a plain binding, and the app makes
// over a thousand such calls. The build gives ES module importers of these packages a module of its own
// that copies each export into a constant once; what nothing uses is dropped as usual. Only the built
// page's size is at stake, so the dev server and the tests import the packages as they are.

const FACADE = "\0esm-facade:";

export function directCalls(packages: string[]): Plugin {
  const require = createRequire(import.meta.url);
  return {
    name: "direct-calls",
    apply: "build",
    enforce: "pre",
    resolveId(source, importer, options) {
      if (!packages.includes(source) || importer?.startsWith(FACADE) || options.kind !== "import-statement")
        return null;
      return FACADE + source;
    },
    load(id) {
      if (!id.startsWith(FACADE)) return null;
      const source = id.slice(FACADE.length);
      const names = Object.keys(require(source)).filter((name) => /^[A-Za-z_$][\w$]*$/.test(name));
      return [
        `import * as m from ${JSON.stringify(source)};`,
        "export default m.default;",
        ...names.map((name) => `export const ${name} = m.${name};`),
      ].join("\n");
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), libraryPatches(), directCalls(["react", "react/jsx-runtime"])],
  define: {
    __ZUDODURE_GATEWAY_URL__: env("ZUDODURE_GATEWAY_URL", "http://127.0.0.1:8787"),
    __ZUDODURE_MCP_GATEWAY_URL__: env("ZUDODURE_MCP_GATEWAY_URL", "http://127.0.0.1:8788"),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.ZUDODURE_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // One script and one style sheet, as the embedded asset table expects.
    cssCodeSplit: false,
    // With one script there is nothing to preload, so no preload helper either.
    modulePreload: { polyfill: false },
    // The app is one script by design, read from memory rather than a network: Vite's 500 kB advice to
    // split it does not apply. The limit still warns when the script grows well past its size (680 kB).
    chunkSizeWarningLimit: 900,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        // The style sheet is named like the script: assets/index-<hash>.css.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test-setup.ts"],
    // Leaves room for the waits above (see test-setup.ts).
    testTimeout: 15000,
    include: ["src/**/*.test.{ts,tsx}", "vite.config.test.ts"],
    // The parser the tests read goes through the build's patches too (Node would load it unchanged): the
    // patched packages and those between them and the tests.
    server: {
      deps: {
        inline: [
          /\/node_modules\/micromark/,
          "mdast-util-from-markdown",
          "mdast-util-gfm",
          "remark-gfm",
          "remark-parse",
          "react-markdown",
        ],
      },
    },
  },
});
