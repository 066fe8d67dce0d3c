// @vitest-environment node
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "vite";
import { describe, expect, it } from "vitest";
import { applyPatch, reversePatch } from "diff";
import { MAX_CONTAINER_DEPTH } from "../src/features/chat/markdown/nestingLimits";
import { libraryPatches, patchFile, readLibraryPatches } from "./libraryPatches";

// The patched libraries as installed (each at the top of node_modules).
const installed = (file: string) =>
  readFileSync(fileURLToPath(new URL(`../node_modules/${file}`, import.meta.url)), "utf8");

const PATCHES = readLibraryPatches();
const patchOf = (library: string, path: string) =>
  PATCHES.find((file) => file.library === library && file.path === path) ??
  expect.unreachable(`no patch of ${library}/${path}`);
/** The installed file with the changes its patch makes. */
const patched = (library: string, path: string) => patchFile(patchOf(library, path), installed(`${library}/${path}`));

/** A line a library could reword without changing what it does. */
const isComment = (line: string) => /^\s*(\/\/|\/\*|\*)/.test(line);

describe("the build's library patches", () => {
  const files = PATCHES.map((file) => ({ name: `${file.library}/${file.path}`, file }));

  it.each(files)("$name: the patch applies to the installed file and undoes to it", ({ file }) => {
    const before = installed(`${file.library}/${file.path}`);
    const after = patchFile(file, before);
    expect(after).not.toBe(before);
    expect(applyPatch(after, reversePatch(file.change))).toBe(before);
  });

  // What a hunk matches (its context and removed lines) is code, and only one place of the file has it:
  // a reworded comment does not stop the build, and a hunk cannot land on a look-alike.
  it.each(files)("$name: each hunk matches code, at one place", ({ file }) => {
    const lines = installed(`${file.library}/${file.path}`).split("\n");
    for (const hunk of file.change.hunks) {
      const matched = hunk.lines.filter((line) => !line.startsWith("+")).map((line) => line.slice(1));
      const where = `the hunk at line ${hunk.oldStart}`;
      expect(matched.filter(isComment), where).toEqual([]);
      expect(
        matched.some((line) => line.trim() !== ""),
        where,
      ).toBe(true);
      const places = lines.flatMap((_, at) => (matched.every((line, i) => lines[at + i] === line) ? [at + 1] : []));
      expect(places, where).toHaveLength(1);
    }
  });

  it("bounds micromark's containers where the chat's nesting limit says", () => {
    const bounds = ["lib/initialize/document.js", "dev/lib/initialize/document.js"].flatMap((path) =>
      patchOf("micromark", path).change.hunks.flatMap((hunk) =>
        hunk.lines.flatMap((line) => /^\+.*\bcontinued >= (\d+)\)/.exec(line)?.[1] ?? []),
      ),
    );
    // The check and the attempt, in both copies.
    expect(bounds).toEqual(Array(4).fill(String(MAX_CONTAINER_DEPTH)));
  });

  it("leaves no cut of micromark's event list", () => {
    for (const path of ["lib/create-tokenizer.js", "dev/lib/create-tokenizer.js"]) {
      const code = patched("micromark", path);
      expect(code).not.toMatch(/events\.length = /);
      expect(code).toContain("context.events.pop()");
    }
  });

  // micromark's edit list (and GFM tables' copy of it) as installed and as the build patches it: the same
  // edits on the same list give the same list.
  it.each(["micromark-util-edit-map/index.js", "micromark-extension-gfm-table/lib/edit-map.js"])(
    "the edit list %s rebuilt from its first edit gives the list it gave before",
    async (file) => {
      const [library, ...path] = file.split("/");
      const source = patched(library, path.join("/"));
      const dir = mkdtempSync(join(tmpdir(), "edit-map-"));
      const load = async (code: string, name: string) => {
        writeFileSync(join(dir, name), code);
        return (await import(/* @vite-ignore */ pathToFileURL(join(dir, name)).href)).EditMap;
      };
      const [Before, After] = [await load(installed(file), "before.mjs"), await load(source, "after.mjs")];
      let seed = 7;
      const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
      for (let round = 0; round < 200; round++) {
        const list = Array.from({ length: random(40) }, (_, i) => i);
        const edits = Array.from({ length: random(6) }, () => {
          const at = random(list.length + 1);
          return [at, random(list.length - at + 1), Array.from({ length: random(4) }, (_, i) => 100 + i)] as const;
        });
        const results = [Before, After].map((EditMap) => {
          const events = [...list];
          const map = new EditMap();
          for (const [at, remove, add] of edits) map.add(at, remove, [...add]);
          map.consume(events);
          return events;
        });
        expect(results[1]).toEqual(results[0]);
      }
    },
  );

  it.each([
    ["a text with no change in it", "Only words.\n", /no changes/],
    ["a change of a path outside the library", "--- a/../x.js\n+++ b/../x.js\n@@ -1 +1 @@\n-a\n+b\n", /a\/<path>/],
    ["a change that renames its file", "--- a/x.js\n+++ b/y.js\n@@ -1 +1 @@\n-a\n+b\n", /a\/<path>/],
    ["a file changed in two places", "--- a/x.js\n+++ b/x.js\n@@ -1 +1 @@\n-a\n+b\n".repeat(2), /two places/],
    ["a hunk longer than its count", "--- a/x.js\n+++ b/x.js\n@@ -1 +1 @@\n-a\n+b\n c\n", /more lines/],
  ])("refuses a patch file of %s", (_name, text, message) => {
    const dir = mkdtempSync(join(tmpdir(), "patches-"));
    writeFileSync(join(dir, "x.patch"), text);
    expect(() => readLibraryPatches(dir)).toThrow(message);
  });

  it("refuses a file that no longer has the code it changes, naming the hunk", () => {
    const file = patchOf("micromark", "lib/create-tokenizer.js");
    const moved = installed("micromark/lib/create-tokenizer.js").replace(
      "context.events.length = startEventsIndex;",
      "context.events.splice(startEventsIndex);",
    );
    expect(() => patchFile(file, moved)).toThrow(
      /micromark\.patch: the hunk at line \d+ of micromark\/lib\/create-tokenizer\.js no longer fits/,
    );
  });

  // Neighbouring plain text merged after a paragraph is read, as installed and as patched: the same events
  // give the same list, and the patched merge sets each place of the list a bounded number of times.
  describe("plain text runs merged in one pass", () => {
    const resolverOf = (source: string) =>
      new Function(
        `${/function createResolver\(extraResolver\) \{[^]*?\n\}\n/.exec(source)![0]}; return createResolver;`,
      )();
    const before = resolverOf(installed("micromark/lib/initialize/text.js"))();
    const after = resolverOf(patched("micromark", "lib/initialize/text.js"))();

    type Token = { type: string; start: number; end: number };
    /** Tokens in order, each an enter and an exit event; runs of data tokens among others. */
    const events = (types: string[]) =>
      types.flatMap((type, i) => {
        const token: Token = { type, start: i, end: i + 1 };
        return [
          ["enter", token, null],
          ["exit", token, null],
        ];
      });
    const shown = (list: [string, Token][]) =>
      list.map(([kind, token]) => `${kind} ${token.type} ${token.start}-${token.end}`);

    it("gives the list the installed merge gives", () => {
      let seed = 3;
      const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
      for (let round = 0; round < 300; round++) {
        const types = Array.from({ length: random(30) }, () => (random(3) === 0 ? "other" : "data"));
        const results = [before, after].map((resolve) => shown(resolve(events(types), {})));
        expect(results[1], types.join(" ")).toEqual(results[0]);
      }
    });

    it("sets each place of the list a bounded number of times", () => {
      // 2,000 runs of two data tokens, each run followed by another token: the installed merge moved the
      // rest of the list for each run.
      const list = events(Array.from({ length: 2000 }, () => ["data", "data", "other"]).flat());
      let sets = 0;
      const watched = new Proxy(list, {
        set(target, key, value) {
          sets++;
          return Reflect.set(target, key, value);
        },
      });
      after(watched, {});
      expect(list).toHaveLength(2000 * 4);
      expect(sets).toBeLessThan(3 * 2000 * 6);
    });
  });
});

// A small build of a page that imports a made-up library, with patch files of each kind of fault.
describe("a build whose library patches are not all made", () => {
  const root = mkdtempSync(join(tmpdir(), "library-patches-"));
  const write = (path: string, text: string) => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  };
  write(
    "node_modules/word/package.json",
    JSON.stringify({
      name: "word",
      type: "module",
      exports: { ".": { development: "./dev/index.js", default: "./index.js" } },
    }),
  );
  for (const path of ["index.js", "dev/index.js", "unused.js"])
    write(`node_modules/word/${path}`, 'export const word = "as installed";\nexport const other = 1;\n');
  write("main.js", 'import { word } from "word";\ndocument.title = word;\n');

  /** A change of `path` in the library, its hunk matching `from`. */
  const change = (path: string, from = "as installed") =>
    [
      `--- a/${path}`,
      `+++ b/${path}`,
      "@@ -1,2 +1,2 @@",
      `-export const word = "${from}";`,
      '+export const word = "as patched";',
      " export const other = 1;",
      "",
    ].join("\n");

  const bundle = async (patch: string) => {
    const patches = mkdtempSync(join(root, "patches-"));
    writeFileSync(join(patches, "word.patch"), patch);
    const result = await build({
      root,
      configFile: false,
      logLevel: "silent",
      plugins: [libraryPatches(patches)],
      // As a production build resolves, whatever NODE_ENV the tests run with.
      resolve: { conditions: ["module", "browser", "production"] },
      build: { write: false, minify: false, rolldownOptions: { input: join(root, "main.js") } },
    });
    const [output] = Array.isArray(result) ? result : [result];
    if (!("output" in output)) throw new Error("the build gave no output");
    return output.output.map((piece) => ("code" in piece ? piece.code : "")).join("");
  };

  it("bundles the library as patched when every change is made", async () => {
    const code = await bundle(change("index.js") + change("dev/index.js"));
    expect(code).toContain("as patched");
    expect(code).not.toContain("as installed");
  });

  it.each([
    [
      "a hunk that no longer fits",
      change("index.js", "as once installed"),
      /hunk at line 1 of word\/index\.js no longer fits/,
    ],
    [
      "a changed file the bundle never loads",
      change("index.js") + change("unused.js"),
      /never loaded.*word\/unused\.js/,
    ],
    [
      "a changed file that is not there",
      change("index.js") + change("lib/index.js"),
      /never loaded.*word\/lib\/index\.js/,
    ],
    // The build reads the other copy, unchanged.
    ["a change made to the development copy only", change("dev/index.js"), /never loaded.*word\/dev\/index\.js/],
  ])("stops at %s", async (_name, patch, message) => {
    await expect(bundle(patch)).rejects.toThrow(message);
  });
});
