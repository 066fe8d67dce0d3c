// @vitest-environment node
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { micromark } from "micromark";
import { gfm, gfmHtml } from "micromark-extension-gfm";
import { describe, expect, it } from "vitest";
import { LIBRARY_PATCHES, patchLibrary } from "./vite.config";

// The patched libraries as installed (each at the top of node_modules).
const installed = (file: string) =>
  readFileSync(fileURLToPath(new URL(`./node_modules/${file}`, import.meta.url)), "utf8");

const cases = Object.entries(LIBRARY_PATCHES).flatMap(([name, patch]) =>
  patch.files.map((file) => ({ name, file, ...patch })),
);

describe("the build's library patches", () => {
  it.each(cases)("$name applies to the installed $file", ({ name, file, cut, put }) => {
    const patched = patchLibrary(name, installed(file));
    // The code it changes is gone, but for a copy kept in what is put (code added beside it).
    const matches = (code: string) => code.match(new RegExp(cut.source, "g"))?.length ?? 0;
    expect(matches(patched)).toBe(matches(put));
    expect(patched).toContain(put);
  });

  it("leaves no cut of micromark's event list", () => {
    const patched = patchLibrary("micromark's restore", installed("micromark/lib/create-tokenizer.js"));
    expect(patched).not.toMatch(/events\.length = /);
    expect(patched).toContain("context.events.pop()");
  });

  // micromark's edit list (and GFM tables' copy of it) as installed and as the build patches it: the same
  // edits on the same list give the same list.
  it.each(["micromark-util-edit-map/index.js", "micromark-extension-gfm-table/lib/edit-map.js"])(
    "the edit list %s rebuilt from its first edit gives the list it gave before",
    async (file) => {
      let source = installed(file);
      for (const name of ["the edit list's rebuild: the head stays", "the edit list's rebuild: popped, not cut"])
        source = patchLibrary(name, source);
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

  it("refuses a file that no longer has the code it changes", () => {
    expect(() => patchLibrary("micromark's restore", "function restore() { context.events.splice(start) }")).toThrow(
      /no longer has the code/,
    );
  });

  // Neighbouring plain text merged after a paragraph is read, as installed and as patched: the same events
  // give the same list, and the patched merge sets each place of the list a bounded number of times.
  describe("plain text runs merged in one pass", () => {
    const resolverOf = (source: string) =>
      new Function(
        `${/function createResolver\(extraResolver\) \{[^]*?\n\}\n/.exec(source)![0]}; return createResolver;`,
      )();
    const file = "micromark/lib/initialize/text.js";
    const before = resolverOf(installed(file))();
    const after = resolverOf(patchLibrary("plain text runs merged in one pass", installed(file)))();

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

  // The patched parser, as the tests and the build read it, against the parser as installed, run in a
  // process of its own: the same HTML for texts of the characters the patches look at. (The container
  // bound is left out: these texts nest far less deep.)
  it("read every text as the installed parser does", () => {
    let seed = 17;
    // The high bits of the generator: its low bits repeat after a few numbers.
    const random = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * n);
    const alphabet = [..."[]()\"' a\\\n*_!<>`~^:|-"];
    const texts = Array.from({ length: 3000 }, () =>
      Array.from({ length: 1 + random(60) }, () => alphabet[random(alphabet.length)]).join(""),
    );
    // Links, their titles closed or not, among each other.
    const pieces = ['[a](b "c")', "[a](b (c))", "[a](b 'c')", '[a](b "c', "[a](b (c", "[a](b 'c", "[a](<b> (c))"];
    pieces.push(" ", "\n", ")", '"', "'", "(", "\\", "x", "](", "![");
    for (let i = 0; i < 2000; i++)
      texts.push(Array.from({ length: 1 + random(8) }, () => pieces[random(pieces.length)]).join(""));
    for (const unit of ["[ (](", "[a](b (", '[a](b "', "[a](b '", "[^a", "a_ ", "[a](<b", "| a |\n"])
      texts.push(unit.repeat(300), `[x](y ${unit.repeat(50)})`);
    const options = { extensions: [gfm()], htmlExtensions: [gfmHtml()] };
    const installedReading = spawnSync(
      process.execPath,
      [
        "--input-type=module",
        "-e",
        `import { micromark } from "micromark";
         import { gfm, gfmHtml } from "micromark-extension-gfm";
         import { readFileSync } from "node:fs";
         const options = { extensions: [gfm()], htmlExtensions: [gfmHtml()] };
         const texts = JSON.parse(readFileSync(0, "utf8"));
         process.stdout.write(JSON.stringify(texts.map((text) => micromark(text, options))));`,
      ],
      { cwd: fileURLToPath(new URL(".", import.meta.url)), input: JSON.stringify(texts), maxBuffer: 1 << 28 },
    );
    expect(installedReading.stderr.toString()).toBe("");
    const expected: string[] = JSON.parse(installedReading.stdout.toString());
    texts.forEach((text, i) => expect(micromark(text, options), JSON.stringify(text)).toBe(expected[i]));
  });
});
