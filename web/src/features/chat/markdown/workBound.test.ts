import type { Nodes, Root } from "mdast";
import remarkParse from "remark-parse";
import type { Construct, Extension } from "micromark-util-types";
import { unified } from "unified";
import { describe, expect, it } from "vitest";
import { gfmSyntax } from "./gfmSyntax";
import { inlineNesting } from "./inlineNesting";
import { WORK_FREE, WORK_PER_CHARACTER } from "./nestingLimits";
import { StreamingMarkdown } from "./streamingMarkdown";

// The parser's work per document is bounded (the build's patch of micromark keeps the count on its parser
// object). A construct that never matches sees each inline tokenizer's parser, so a test can read the count
// the bound is kept by.

interface Work {
  spent: number;
  length: number;
}

/** Parses `text` as the chat does and answers the tree and the work the parser counted. */
function parse(text: string): { tree: Root; work: Work } {
  let parser: { work?: Work } | undefined;
  const probe: Construct = {
    tokenize(_effects, _ok, nok) {
      parser ??= this.parser as { work?: Work };
      return nok;
    },
  };
  const probeExtension: Extension = { text: Object.fromEntries([...Array(127).keys()].map((code) => [code, probe])) };
  const processor = unified()
    .use(remarkParse)
    .use(gfmSyntax)
    .use(inlineNesting)
    .use(function () {
      (this.data().micromarkExtensions ??= []).push(probeExtension);
    });
  const tree = processor.parse(text);
  expect(parser?.work, "the parser counts its work").toBeDefined();
  return { tree, work: parser!.work! };
}

/** The text a node shows: its own value, or its children's in order. */
const textOf = (node: Nodes): string =>
  "value" in node ? node.value : "children" in node ? node.children.map(textOf).join("") : "";

const bound = (length: number) => WORK_FREE + WORK_PER_CHARACTER * length;
const repeated = (unit: string, chars: number) => unit.repeat(Math.ceil(chars / unit.length)).slice(0, chars);

/** Ordinary answers: every kind of block and inline Markdown the chat draws, as models write them. */
const ORDINARY = `# A heading

Some **bold**, some *emphasis*, some _more_, ~~struck~~, \`code\`, a [link](https://example.com "title"),
an ![image](https://example.com/a.png), a [reference][ref], an autolink https://example.com/x and a
footnote[^1]. ***Both*** and **nested *inside* here** and \\*escaped\\*.

> A quote with a list:
> - one *a*
> - two **b**

1. First [x](u)
2. Second
   - nested ~one~

| a | b |
|---|---|
| *1* | **2** |

- [ ] a task
- [x] done

\`\`\`ts
const x = 1;
\`\`\`

Setext
======

[ref]: https://example.com/ref
[^1]: The note, *with emphasis*.
`;

describe("the parser's work bound", () => {
  it("leaves ordinary answers well within it, each construct read as before", () => {
    for (const text of [ORDINARY, ORDINARY.repeat(40)]) {
      const { work } = parse(text);
      // A tab counts as the columns it spans.
      expect(work.length).toBeGreaterThanOrEqual(text.length);
      expect(work.spent).toBeLessThan(bound(text.length) / 2);
    }
  });

  it("lets a long paragraph dense with emphasis, strikethrough and links keep every one", () => {
    const unit = "some **bold** and *em* and _em_ and ~~del~~ and [a link](u) words ";
    const text = unit.repeat(300);
    const { tree, work } = parse(text);
    expect(work.spent).toBeLessThan(bound(text.length) / 2);
    const counts = { strong: 0, emphasis: 0, delete: 0, link: 0 };
    const visit = (node: { type: string; children?: unknown[] }) => {
      if (node.type in counts) counts[node.type as keyof typeof counts]++;
      for (const child of node.children ?? []) visit(child as typeof node);
    };
    visit(tree);
    expect(counts).toEqual({ strong: 300, emphasis: 600, delete: 300, link: 300 });
  });

  // Runs that can both open and close with nothing between them to match: each searched back to the
  // paragraph's start, and the work grew in the square of the paragraph's length.
  const HOSTILE = ["*[", "_[", "*a**", "~![", "x](u)~_*", "[*a", "**_~"];

  it.each(HOSTILE)("keeps one paragraph of %s within it, in proportion to its length", (unit) => {
    const [small, large] = [10_000, 40_000].map((chars) => parse(repeated(unit, chars)).work);
    const plain = parse(repeated("words ", 40_000)).work;
    expect(large.spent / small.spent).toBeLessThan(4 * 1.5);
    // No more than the bound and the reading of the rest as plain text.
    expect(large.spent).toBeLessThan(bound(40_000) + 4 * plain.spent);
  });

  it.each(["*[", "_[", "*a**", "~![", "**_~"])("shows what lies past it in a paragraph of %s as its text", (unit) => {
    const text = repeated(unit, 40_000);
    const { tree, work } = parse(text);
    expect(work.spent).toBeGreaterThan(bound(text.length));
    expect(tree.children).toHaveLength(1);
    // The end of the paragraph reads as its characters; the beginning may be emphasis, nothing is lost.
    const tail = text.slice(-2_000);
    expect(textOf(tree).endsWith(tail)).toBe(true);
  });

  it("applies to the chat's parser of growing answers", { timeout: 120_000 }, () => {
    const text = repeated("*[", 99_000);
    const parser = new StreamingMarkdown();
    let snapshot;
    do snapshot = parser.update(text);
    while (!snapshot.complete);
    const shown = snapshot.blocks.map((b) => textOf(b.node)).join("") + snapshot.plain.join("");
    expect(shown.endsWith(text.slice(-2_000))).toBe(true);
  });
});
