// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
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

  it("refuses a file that no longer has the code it changes", () => {
    expect(() => patchLibrary("micromark's restore", "function restore() { context.events.splice(start) }")).toThrow(
      /no longer has the code/,
    );
  });
});
