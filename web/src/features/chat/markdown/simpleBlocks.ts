import type { Heading, Paragraph, RootContent } from "mdast";

// The Markdown parser spends some 50 µs on every block however short (it starts a reader for the block's
// content and another for its text, and builds tokens for each line): 20 KB of one-word paragraphs took
// 0.5 s to read in WebKit. Many short blocks of plain words need none of that. A line of letters, digits,
// single spaces and a few marks of punctuation that Markdown gives no meaning there, beginning with a
// letter, means nothing to Markdown: at the top level with nothing open it starts a paragraph, and such
// lines continue it; a blank line ends it; a line of `=` or `-` alone right after it makes it a heading.
// Those blocks are read here; the reading stops before the first block that holds anything else, and the
// parser reads on from there.
//
// The marks allowed: `.`, `,`, `;`, `:`, `?`, `!`, `'`, `"`, `(`, `)`. None opens anything on its own
// (links and images need brackets, e-mail addresses an `@`, web addresses `://`), except "www." as the
// start of an address, which keeps a line from being plain.

const PLAIN_LINE = /^[A-Za-z][A-Za-z0-9.,;:?!'"()]*(?: [A-Za-z0-9.,;:?!'"()]+)*$/;
const WEB_ADDRESS = /www\./i;
const UNDERLINE = /^(?:=+|-+)$/;

const isPlain = (line: string) => PLAIN_LINE.test(line) && !WEB_ADDRESS.test(line);

export interface SimpleBlocks {
  /** The blocks read, in order. */
  nodes: RootContent[];
  /** Where the first block that was not read begins (after the blank lines before it). */
  end: number;
}

/**
 * The simple blocks from `from`, the start of a line at the top level of the document with no block open,
 * that end before `to`, the end of a line or of the text; at most `most` of them. A block counts once the
 * line that ends it is whole: a paragraph's blank line, a heading's underline.
 */
export function readSimpleBlocks(text: string, from: number, to: number, most: number): SimpleBlocks {
  const nodes: RootContent[] = [];
  let at = from;
  while (nodes.length < most) {
    while (at < to && text[at] === "\n") at++;
    const block = readBlock(text, at, to);
    if (block === null) break;
    nodes.push(block.node);
    at = block.end;
  }
  return { nodes, end: at };
}

/** The simple block that begins at `at`, and where the text after it begins; null when there is none. */
function readBlock(text: string, at: number, to: number): { node: Paragraph | Heading; end: number } | null {
  const lines: string[] = [];
  for (let start = at; ;) {
    const lineEnd = text.indexOf("\n", start);
    if (lineEnd < 0 || lineEnd >= to) return null;
    const line = text.slice(start, lineEnd);
    start = lineEnd + 1;
    if (lines.length > 0 && line === "") return { node: paragraph(lines), end: start };
    if (lines.length > 0 && UNDERLINE.test(line)) return { node: heading(line[0] === "=" ? 1 : 2, lines), end: start };
    if (!isPlain(line)) return null;
    lines.push(line);
  }
}

const paragraph = (lines: string[]): Paragraph => ({
  type: "paragraph",
  children: [{ type: "text", value: lines.join("\n") }],
});

const heading = (depth: 1 | 2, lines: string[]): Heading => ({
  type: "heading",
  depth,
  children: [{ type: "text", value: lines.join("\n") }],
});
