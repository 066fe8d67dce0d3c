import { describe, expect, it } from "vitest";
import { splitMarkdownBlocks } from "./markdownBlocks";

describe("splitMarkdownBlocks", () => {
  it.each([
    ["", []],
    ["one line", ["one line"]],
    ["para one\nstill one\n\npara two", ["para one\nstill one", "para two"]],
    ["a\n\n\n\nb", ["a", "b"]],
    ["```\ncode\n\nmore code\n```\n\nafter", ["```\ncode\n\nmore code\n```", "after"]],
    ["~~~~\nx\n\n~~~\nstill\n~~~~\n\ny", ["~~~~\nx\n\n~~~\nstill\n~~~~", "y"]],
    ["- item\n\n  continued\n\nnext", ["- item\n\n  continued", "next"]],
    ["text\n\n    indented code", ["text\n\n    indented code"]],
    ["| a | b |\n|---|---|\n| 1 | 2 |\n\nend", ["| a | b |\n|---|---|\n| 1 | 2 |", "end"]],
    ["unfinished ```\n\ntail", ["unfinished ```", "tail"]],
    ["```js\nopen fence while streaming\n\n", ["```js\nopen fence while streaming\n\n"]],
  ])("%j", (text, blocks) => {
    expect(splitMarkdownBlocks(text)).toEqual(blocks);
  });
});
