// @vitest-environment node
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { micromark } from "micromark";
import { gfm, gfmHtml } from "micromark-extension-gfm";
import { describe, expect, it } from "vitest";

// The patched parser, as the tests and the build read it, against the parser as installed, run in a
// process of its own: the same HTML for texts of the characters the patches look at. (The container bound
// is left out: these texts nest far less deep.) The texts are read in groups of about a second's work on
// a quiet machine, each group a case with room for a machine many times slower.

const options = { extensions: [gfm()], htmlExtensions: [gfmHtml()] };

/** The installed parser's HTML for each text, read by Node as it loads the packages unchanged. */
function installedReading(texts: string[]): string[] {
  const reading = spawnSync(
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
    { cwd: fileURLToPath(new URL("..", import.meta.url)), input: JSON.stringify(texts), maxBuffer: 1 << 28 },
  );
  expect(reading.stderr.toString()).toBe("");
  expect(reading.status).toBe(0);
  return JSON.parse(reading.stdout.toString());
}

let seed = 17;
// The high bits of the generator: its low bits repeat after a few numbers.
const random = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * n);
const alphabet = [..."[]()\"' a\\\n*_!<>`~^:|-"];
const characters = Array.from({ length: 3000 }, () =>
  Array.from({ length: 1 + random(60) }, () => alphabet[random(alphabet.length)]).join(""),
);
// Links, their titles closed or not, among each other.
const pieces = ['[a](b "c")', "[a](b (c))", "[a](b 'c')", '[a](b "c', "[a](b (c", "[a](b 'c", "[a](<b> (c))"];
pieces.push(" ", "\n", ")", '"', "'", "(", "\\", "x", "](", "![");
const links = Array.from({ length: 2000 }, () =>
  Array.from({ length: 1 + random(8) }, () => pieces[random(pieces.length)]).join(""),
);
const long = ["[ (](", "[a](b (", '[a](b "', "[a](b '", "[^a", "a_ ", "[a](<b", "| a |\n"].flatMap((unit) => [
  unit.repeat(300),
  `[x](y ${unit.repeat(50)})`,
]);

const GROUP = 1000;
const groups = [
  ...[characters, links].flatMap((texts, kind) =>
    Array.from({ length: Math.ceil(texts.length / GROUP) }, (_, i) => ({
      name: `${kind === 0 ? "short texts of the characters" : "links among each other"}, ${i * GROUP + 1} to ${Math.min((i + 1) * GROUP, texts.length)}`,
      texts: texts.slice(i * GROUP, (i + 1) * GROUP),
    })),
  ),
  { name: "long runs of one unit", texts: long },
];

describe("the patched parser reads every text as the installed parser does", () => {
  it.each(groups)("$name", { timeout: 60_000 }, ({ texts }) => {
    const expected = installedReading(texts);
    texts.forEach((text, i) => expect(micromark(text, options), JSON.stringify(text)).toBe(expected[i]));
  });
});
