import { describe, expect, it } from "vitest";
import { readSimpleBlocks } from "./simpleBlocks";

/** The blocks read from the text's start, as `p:` or `h1:`/`h2:` and their text, and the rest of the text. */
function read(text: string, most = 100): [string[], string] {
  const { nodes, end } = readSimpleBlocks(text, 0, text.length, most);
  const shown = nodes.map((node) => {
    const kind = node.type === "heading" ? `h${node.depth}` : "p";
    const child = "children" in node ? node.children[0] : undefined;
    return `${kind}:${child?.type === "text" ? child.value : "?"}`;
  });
  return [shown, text.slice(end)];
}

describe("blocks of plain words read without the parser", () => {
  it.each<[string, string, string[], string]>([
    ["paragraphs ended by blank lines", "a\n\nb c\n\n\nd\n\n", ["p:a", "p:b c", "p:d"], ""],
    [
      "a paragraph of several lines",
      "One line.\nAnd (another), 'quoted': yes!\n\n",
      ["p:One line.\nAnd (another), 'quoted': yes!"],
      "",
    ],
    ["setext headings", "a\n=\nb c\n---\nd\ne\n==\n", ["h1:a", "h2:b c", "h1:d\ne"], ""],
    ["a paragraph not yet ended", "a\n\nb", ["p:a"], "b"],
    ["a paragraph whose blank line has not come", "a\n\nb\n", ["p:a"], "b\n"],
    ["an underline not yet whole", "a\n\nb\n==", ["p:a"], "b\n=="],
    ["emphasis", "a\n\nb *c*\n\n", ["p:a"], "b *c*\n\n"],
    ["a list item", "a\n\n- b\n\n", ["p:a"], "- b\n\n"],
    ["a numbered list item", "a\n\n1. b\n\n", ["p:a"], "1. b\n\n"],
    ["a line that interrupts a paragraph", "a\nb\n# c\n\n", [], "a\nb\n# c\n\n"],
    ["a table's delimiter row", "a\n|-\n\n", [], "a\n|-\n\n"],
    ["an underline with a space", "a\n= \n", [], "a\n= \n"],
    ["a web address", "see www.example.com\n\n", [], "see www.example.com\n\n"],
    ["an e-mail address", "a@b.example\n\n", [], "a@b.example\n\n"],
    ["a line ending in spaces (a line break)", "a  \nb\n\n", [], "a  \nb\n\n"],
    ["an indented line", "a\n\n    b\n\n", ["p:a"], "    b\n\n"],
    ["a line that begins with a digit", "1 a\n\n", [], "1 a\n\n"],
    ["a carriage return", "a\r\n\r\n", [], "a\r\n\r\n"],
    ["two spaces between words", "a  b\n\n", [], "a  b\n\n"],
  ])("%s", (_name, text, blocks, rest) => {
    expect(read(text)).toEqual([blocks, rest]);
  });

  it("reads at most the blocks asked for", () => {
    expect(read("a\n\nb\n\nc\n\n", 2)).toEqual([["p:a", "p:b"], "c\n\n"]);
  });
});
