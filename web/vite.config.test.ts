// @vitest-environment node
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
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
    expect(patched).not.toMatch(cut);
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
});
