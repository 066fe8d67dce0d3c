// @vitest-environment node
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { patchTokenizer } from "./vite.config";

// micromark comes with remark-parse; npm installs it at the top of node_modules.
const micromarkDir = fileURLToPath(new URL("./node_modules/micromark/", import.meta.url));

describe("the micromark tokenizer patch", () => {
  it.each(["lib/create-tokenizer.js", "dev/lib/create-tokenizer.js"])(
    "applies to the installed %s and leaves no cut of the event list",
    (file) => {
      const patched = patchTokenizer(readFileSync(join(micromarkDir, file), "utf8"));
      expect(patched).not.toMatch(/events\.length = /);
      expect(patched).toContain("context.events.pop()");
    },
  );

  it("refuses a tokenizer it does not know", () => {
    expect(() => patchTokenizer("function restore() { context.events.splice(start) }")).toThrow(/no longer cuts/);
  });
});
