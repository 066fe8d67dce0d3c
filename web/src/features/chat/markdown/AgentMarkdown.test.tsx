import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInScope } from "../chat.testkit";
import { AgentMarkdown, PROSE } from "./AgentMarkdown";
import { LINK_CLASS } from "./ChatLink";
import { DEFAULT_LIMITS, StreamingMarkdown, type StreamingLimits } from "./streamingMarkdown";
import { MAX_CONTAINER_DEPTH, MAX_OPEN_EMPHASIS_MARKERS } from "./nestingLimits";

vi.mock("../../../lib/desktop/commands", () => ({ openExternal: vi.fn(async () => {}), openAgentFile: vi.fn() }));

// Each answer must read exactly as the whole text would in one CommonMark + GFM document, at every
// moment of its streaming, however the deltas cut it.

const FIXTURES: Record<string, string> = {
  "reference links defined later": [
    "See [the guide][1] and [the *API*][api], or [Guide][].",
    "",
    "Some text between.",
    "",
    "[1]: https://example.com/guide",
    '[api]: https://example.com/api "The API"',
    "[guide]: https://example.com/g",
  ].join("\n"),
  "a definition that turns out not to be one": [
    "Use [x] and [y] here.",
    "",
    "[x]: https://x.example garbage after it",
    "[y]: <https://y.example>",
  ].join("\n"),
  footnotes: [
    "First claim.[^a] Second claim.[^b]",
    "",
    "A paragraph that cites the first note again.[^a]",
    "",
    "[^a]: The first note, with **bold**.",
    "[^b]: The second note.",
    "",
    "    Its second paragraph.",
  ].join("\n"),
  "a loose list across blank lines": ["- one", "", "- two", "", "- three", "", "after the list"].join("\n"),
  "numbered lists across blank lines": [
    "3. third",
    "",
    "4. fourth",
    "",
    "   more of the fourth",
    "",
    "5. fifth",
    "",
    "Done.",
    "",
    "1) again",
    "2) tight",
  ].join("\n"),
  tables: [
    "| Name | Size | Note |",
    "| :--- | ---: | :---: |",
    "| a | 1 | `x \\| y` |",
    "| b | 22 | **bold** |",
    "",
    "text after",
  ].join("\n"),
  code: [
    "```ts",
    "const a = 1;",
    "",
    "function f() {}",
    "```",
    "",
    "    indented code",
    "    still code",
    "",
    "Inline `code` and ~~gone~~ and https://auto.link/x.",
    "",
    "- [ ] task",
    "- [x] done",
    "",
    "> quoted",
    "lazily continued",
    "",
    "Heading",
    "=======",
    "",
    "---",
  ].join("\n"),
  // The parser reads the line after indented code as if it could continue the code.
  "what follows indented code": ["    code", "-", "*a*", "", "\tmore", "", "2. b", "", "text"].join("\n"),
  // A block's indentation places what its lines hold (the code in this item is indented two spaces).
  "an indented list item": ["  - item", "", "          code", "", "   > quote"].join("\n"),
  "inert HTML and refused links": [
    '<b>bold</b> <img src=x onerror="window.__pwned=1">',
    "",
    "[bad](javascript:alert(1)) and [ok](https://ok.example)",
  ].join("\n"),
};

/** A node as text, attributes in a fixed order and white space between elements left out. */
function canonical(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent!.trim() === "" ? "" : node.textContent!;
  if (node.nodeType !== Node.ELEMENT_NODE) return "";
  const el = node as Element;
  const attributes = [...el.attributes]
    .map((a) => ` ${a.name}="${a.name === "style" ? (el as HTMLElement).style.cssText : a.value}"`)
    .sort()
    .join("");
  const tag = el.tagName.toLowerCase();
  return `<${tag}${attributes}>${[...el.childNodes].map(canonical).join("")}</${tag}>`;
}

/** The answer as one document, drawn by the Markdown renderer itself. */
function reference(text: string): string {
  const box = document.createElement("div");
  box.innerHTML = renderToStaticMarkup(
    <div className={PROSE}>
      <ReactMarkdown remarkPlugins={[remarkGfm]}>{text}</ReactMarkdown>
    </div>,
  );
  // The chat draws links and tables through its own components; compare the document's structure.
  return canonical(box);
}

function drawn(container: HTMLElement): string {
  const clone = container.cloneNode(true) as HTMLElement;
  // Blocks are drawn in groups, which the plain renderer does not have.
  clone.querySelectorAll("[data-block-group]").forEach((group) => group.replaceWith(...group.childNodes));
  // Leave out what the chat adds around tables and links, which the plain renderer does not draw: the
  // table's toolbar and scroller, the links' classes and the target shown on hover.
  clone.querySelectorAll('[data-testid="markdown-table"]').forEach((box) => {
    const table = box.querySelector("table")!;
    table.removeAttribute("class");
    box.replaceWith(table);
  });
  clone.querySelectorAll("a").forEach((a) => {
    a.classList.remove(...LINK_CLASS.split(" "));
    if (a.classList.length === 0) a.removeAttribute("class");
    const href = a.getAttribute("href") ?? "";
    const title = a.getAttribute("title");
    if (title === href) a.removeAttribute("title");
    else if (title?.endsWith(`\n${href}`)) a.setAttribute("title", title.slice(0, -href.length - 1));
  });
  clone.querySelectorAll("span").forEach((span) => {
    // A refused link is a span around its text; the plain renderer writes an anchor without an address.
    const a = document.createElement("a");
    a.setAttribute("href", "");
    a.append(...span.childNodes);
    span.replaceWith(a);
  });
  // React writes neighbouring texts as separate text nodes; markup read back has them as one.
  clone.normalize();
  return canonical(clone);
}

function pieces(text: string, size: number): string[] {
  const out: string[] = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out;
}

describe("an answer is one Markdown document", () => {
  it.each(Object.entries(FIXTURES))("%s: drawn whole as the whole document", (_name, text) => {
    const { container } = renderInScope(<AgentMarkdown content={text} />);
    expect(drawn(container)).toBe(reference(text));
  });

  it.each(Object.entries(FIXTURES))(
    "%s: streamed in pieces, every step reads as its whole text",
    { timeout: 30_000 },
    (_name, text) => {
      for (const size of [1, 7, 40]) {
        const { container, rerender, unmount } = renderInScope(<AgentMarkdown content="" />);
        let sofar = "";
        for (const piece of pieces(text, size)) {
          sofar += piece;
          rerender(<AgentMarkdown content={sofar} />);
          expect(drawn(container), `after ${sofar.length} characters in pieces of ${size}`).toBe(reference(sofar));
        }
        unmount();
      }
    },
  );

  // Blocks of plain words are read without the parser (simpleBlocks): lines that are plain words, or just
  // miss being, in random order, whole and streamed in two pieces, read as the whole document.
  it("random runs of short blocks read as the whole document", { timeout: 60_000 }, () => {
    const lines = ["", "", "a", "b c", "Word, and (more): yes!", `'q' "r"`, "=", "-", "==", "---", "= ", "a  ", "  a"];
    lines.push(
      "    a",
      "1. a",
      "1) a",
      "- a",
      "> a",
      "# a",
      "a | b",
      "|-|",
      "www.a",
      "a@b.c",
      "*a*",
      "A1",
      "1a",
      "\tb",
    );
    let seed = 5;
    // The high bits of the generator: its low bits repeat after a few numbers.
    const random = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * n);
    for (let i = 0; i < 300; i++) {
      const count = 1 + random(10);
      const text = Array.from({ length: count }, () => lines[random(lines.length)]).join("\n") + "\n".repeat(random(3));
      const cut = random(text.length + 1);
      const { container, rerender, unmount } = renderInScope(<AgentMarkdown content={text.slice(0, cut)} />);
      expect(drawn(container), JSON.stringify(text.slice(0, cut))).toBe(reference(text.slice(0, cut)));
      rerender(<AgentMarkdown content={text} />);
      expect(drawn(container), JSON.stringify(text)).toBe(reference(text));
      unmount();
    }
  });

  it("starts over when the text is replaced rather than extended (a final text from the agent)", () => {
    const { container, rerender } = renderInScope(
      <AgentMarkdown content={FIXTURES["a loose list across blank lines"]} />,
    );
    rerender(<AgentMarkdown content={FIXTURES.tables} />);
    expect(drawn(container)).toBe(reference(FIXTURES.tables));
  });

  it("runs no script and keeps no refused address", () => {
    const { container } = renderInScope(<AgentMarkdown content={FIXTURES["inert HTML and refused links"]} />);
    expect(container.querySelector("img, b, script")).toBeNull();
    expect(container.textContent).toContain("<b>bold</b>");
    expect([...container.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["https://ok.example"]);
  });
});

describe("StreamingMarkdown", () => {
  it("keeps a first line longer than a block may be as plain text, whole, over several updates", () => {
    const doc = new StreamingMarkdown({ budget: 100, plainBudget: 300, step: 50, blockLimit: 400, plainPiece: 128 });
    const text = "word *x* ".repeat(200);
    const snapshots = [doc.update(text)];
    while (!snapshots.at(-1)!.complete) snapshots.push(doc.update(text));
    expect(snapshots.length).toBe(Math.ceil(text.length / 300));
    expect(snapshots.at(-1)!.blocks).toEqual([]);
    expect(snapshots.at(-1)!.plain.join("")).toBe(text);
  });

  it("reads a text longer than one update's budget over several updates of the same text", () => {
    const doc = new StreamingMarkdown({ budget: 30, plainBudget: 60, step: 10, blockLimit: 1000, plainPiece: 64 });
    const text = Array.from({ length: 12 }, (_, i) => `paragraph ${i}`).join("\n\n");
    const snapshots = [doc.update(text)];
    while (!snapshots.at(-1)!.complete) snapshots.push(doc.update(text));
    expect(snapshots.length).toBeGreaterThan(3);
    expect(snapshots.at(-1)!.blocks.map((b) => b.node.type)).toEqual(Array(12).fill("paragraph"));
    // A block settled in an early update is the same object in the last one.
    expect(snapshots.at(-1)!.blocks[0]).toBe(snapshots[1].blocks[0]);
    expect(doc.update(text)).toBe(snapshots.at(-1));
  });

  it("keeps settled blocks as they were while the text grows", () => {
    const doc = new StreamingMarkdown();
    const first = doc.update("para one\n\npara two\n\npara th");
    const next = doc.update("para one\n\npara two\n\npara three and more");
    expect(next.blocks.map((b) => b.node.type)).toEqual(["paragraph", "paragraph", "paragraph"]);
    expect(next.blocks[0]).toBe(first.blocks[0]);
    expect(next.blocks[2]).not.toBe(first.blocks[2]);
    expect(next.definitions).toBe(first.definitions);
  });

  it("keeps a block open until the next block's first line is whole", () => {
    const doc = new StreamingMarkdown();
    const early = doc.update("3. third\n\n4");
    const late = doc.update("3. third\n\n4. fourth\n");
    // "4" could still become the list's next item, so the list stayed open and now holds it.
    expect(early.blocks.map((b) => b.node.type)).toEqual(["list", "paragraph"]);
    expect(late.blocks.map((b) => b.node.type)).toEqual(["list"]);
  });
});

describe("StreamingMarkdown's plain pieces", () => {
  // Each text is one block longer than the bound; its pieces of about 16 characters are given, and the
  // text is their join.
  const limits = { budget: 100_000, plainBudget: 100_000, step: 64, blockLimit: 40, plainPiece: 16 };
  it.each<[string, string[]]>([
    ["after a line feed", ["first line\n", "second line\n", "a third line\n", "and a fourth\n", "the end"]],
    ["after a carriage return", ["10% done\r", "20% done\r", "30% done\r", "40% done\r", "50% and more"]],
    [
      "after a line break rather than a later space",
      ["one\n", "two three four\n", "five six\n", "seven eight\n", "nine"],
    ],
    [
      "after a space without a line break",
      ["alpha beta ", "gamma delta ", "epsilon zeta ", "eta theta ", "iotakappalambda"],
    ],
    ["at the size without either", ["x".repeat(16), "x".repeat(16), "x".repeat(16), "xx"]],
  ])("ends a piece %s", (_case, pieces) => {
    const snapshot = new StreamingMarkdown(limits).update(pieces.join(""));
    expect(snapshot).toMatchObject({ blocks: [], complete: true });
    expect(snapshot.plain).toEqual(pieces);
  });
});

describe("a long text that arrives at once", () => {
  const usual: StreamingLimits = { ...DEFAULT_LIMITS };
  // Small limits, so the fixtures are long texts: a few characters read per frame.
  beforeEach(() =>
    Object.assign(DEFAULT_LIMITS, { budget: 24, plainBudget: 48, step: 9, blockLimit: 10_000, plainPiece: 64 }),
  );
  afterEach(() => Object.assign(DEFAULT_LIMITS, usual));

  it.each(Object.entries(FIXTURES))("%s: drawn over several frames as the whole document", async (_name, text) => {
    const whole = reference(text);
    const { container } = renderInScope(<AgentMarkdown content={text} />);
    expect(drawn(container)).not.toBe(whole);
    await waitFor(() => expect(drawn(container)).toBe(whole));
  });

  it("keeps a block that grows past its bound, and all after it, as plain text in whole pieces", async () => {
    Object.assign(DEFAULT_LIMITS, { budget: 100_000, plainBudget: 500, step: 100, blockLimit: 400 });
    const long = Array.from({ length: 150 }, (_, i) => `word${i} *not emphasis*`).join(" ");
    const rest = `${long}\n\n# not a heading\n    second  line, indented`;
    const text = `A **first** paragraph.\n\n${rest}`;
    const { container } = renderInScope(<AgentMarkdown content={text} />);
    await waitFor(() => expect(container.textContent).toContain("indented"));
    const [group, ...pieces] = container.firstElementChild!.children;
    expect(group.innerHTML).toBe("<p>A <strong>first</strong> paragraph.</p>");
    expect(pieces.map((p) => p.textContent).join("")).toBe(rest);
    // Pieces end after a space or a line break, never inside a word.
    for (const piece of pieces.slice(0, -1)) expect(piece.textContent).toMatch(/[ \n]$/);
    expect(pieces.every((p) => p.tagName === "DIV" && p.childElementCount === 0)).toBe(true);
    // Runs of spaces are kept where there are any; elsewhere single spaces look the same either way.
    expect(pieces.map((p) => p.className)).toEqual([
      ...Array(pieces.length - 1).fill("whitespace-pre-line"),
      "whitespace-pre-wrap",
    ]);
    expect(container.querySelector("em, h1")).toBeNull();
  });
});

describe("nesting is read to a bound, what lies deeper as plain text", () => {
  const D = MAX_CONTAINER_DEPTH;
  const over = 8;
  const quotes = (n: number) => ">".repeat(n) + " deep";
  const list = (n: number, marker = "- ") => marker.repeat(n) + "deep";

  // Each deep text reads as the text whose markers past the bound are escaped: the same document with
  // them as plain characters.
  it.each([
    ["quotes", quotes(D + over), ">".repeat(D) + " " + "\\>".repeat(over) + " deep"],
    ["a list in each item", list(D + over), "- ".repeat(D) + "\\- ".repeat(over) + "deep"],
    ["numbered lists", list(D + over, "1. "), "1. ".repeat(D) + "1\\. ".repeat(over) + "deep"],
    // The next line's markers continue the bounded containers; those past the bound are text again and
    // continue the paragraph, as no marker opens a container there. (A tight list draws its paragraphs
    // without a box: emphasis over both lines shows that they are one.)
    [
      "quotes over two lines",
      `${quotes(D + over)}\n${quotes(D + over)}`,
      `${">".repeat(D)} ${"\\>".repeat(over)} deep\n${">".repeat(D)} ${"\\>".repeat(over)} deep`,
    ],
    [
      "a list item over two lines, quote markers past the bound on the second",
      `${"- ".repeat(D + over)}*deep\n${"  ".repeat(D)}${"> ".repeat(over)}more*`,
      `${"- ".repeat(D)}${"\\- ".repeat(over)}*deep\n${"  ".repeat(D)}${"\\> ".repeat(over)}more*`,
    ],
    [
      "quotes and lists in turn",
      "> - ".repeat(D / 2 + over) + "deep",
      "> - ".repeat(D / 2) + "\\> - ".repeat(over).replace(/ - /g, " \\- ") + "deep",
    ],
    [
      "emphasis runs longer than the bound",
      "*".repeat(MAX_OPEN_EMPHASIS_MARKERS + 1) + "deep" + "*".repeat(MAX_OPEN_EMPHASIS_MARKERS + 1),
      "\\*".repeat(MAX_OPEN_EMPHASIS_MARKERS + 1) + "deep" + "\\*".repeat(MAX_OPEN_EMPHASIS_MARKERS + 1),
    ],
  ])("%s", (_name, text, escaped) => {
    const { container } = renderInScope(<AgentMarkdown content={text} />);
    expect(drawn(container)).toBe(reference(escaped));
  });

  it.each([
    ["quotes", quotes(D)],
    ["lists", list(D)],
    ["emphasis", "*".repeat(40) + "deep" + "*".repeat(40)],
    ["strikethrough in emphasis in a link in a quote", "> [**~~*x*~~** and `code`](https://a.example) _y **z**_"],
    ["footnotes in a list in a quote", "> - a[^1]\n>   - b\n\n[^1]: note *one*"],
    // A `]` with nothing open leaves no debt for the next label to pay.
    ["a link after a bracket that closes nothing", "x ] and [a](https://a.example) here"],
    ["brackets and markers that close nothing", "a] b) *c _d ~e [f [g]] h* i_ " + "a_ ".repeat(300) + "b~ c* ]"],
  ])("%s within the bound read as they always did", (_name, text) => {
    const { container } = renderInScope(<AgentMarkdown content={text} />);
    expect(drawn(container)).toBe(reference(text));
  });

  // Short texts of the characters the bounds look at read exactly as the whole document would: what the
  // bounds count never turns a marker or bracket that would have paired into text.
  it("random short texts of markers and brackets read as they always did", { timeout: 60_000 }, () => {
    const alphabet = ["a", "b", " ", "*", "_", "~", "[", "]", "(", ")", "!", "\n", ">", "-", "`", "\\", "x"];
    let seed = 11;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    let compared = 0;
    for (let i = 0; i < 1000; i++) {
      const text = Array.from({ length: 1 + random(60) }, () => alphabet[random(alphabet.length)]).join("");
      const expected = reference(text);
      // Images are drawn by the chat's own view, which the plain renderer does not have.
      if (expected.includes("<img")) continue;
      const { container, unmount } = renderInScope(<AgentMarkdown content={text} />);
      expect(drawn(container), JSON.stringify(text)).toBe(expected);
      unmount();
      compared++;
    }
    expect(compared).toBeGreaterThan(800);
  });

  /** How many elements deep the drawn answer goes. */
  function depth(node: Element): number {
    let deepest = 0;
    const stack: [Element, number][] = [[node, 0]];
    while (stack.length > 0) {
      const [el, d] = stack.pop()!;
      deepest = Math.max(deepest, d);
      for (const child of el.children) stack.push([child, d + 1]);
    }
    return deepest;
  }

  // 20 KB of each: before the bound each took seconds to minutes to read, or overflowed the call stack.
  it.each([
    ["quotes", ">".repeat(20_000) + " deep", ">>>> deep"],
    ["lists", "- ".repeat(10_000) + "deep", "- - deep"],
    ["numbered lists", "1. ".repeat(6_000) + "deep", "1. 1. deep"],
    ["emphasis runs", "*".repeat(10_000) + "deep" + "*".repeat(10_000), "**deep**"],
    ["emphasis in strong in emphasis", "*a **b ".repeat(1_500) + "deep" + " b** a*".repeat(1_500), "*a **b *a"],
    ["images in image descriptions", "![".repeat(3_000) + "deep" + "](u)".repeat(3_000), "![![!["],
    ["strikethrough in strikethrough", "~~a ".repeat(5_000) + "deep" + " a~~".repeat(5_000), "~~a ~~a"],
  ])("%s 20 KB deep are drawn no deeper than the bound", { timeout: 60_000 }, (_name, text, shown) => {
    const { container } = renderInScope(<AgentMarkdown content={text} />);
    const answer = container.firstElementChild!;
    expect(depth(answer)).toBeLessThanOrEqual(2 * D + MAX_OPEN_EMPHASIS_MARKERS + 8);
    // What lies past the bound is there as its characters.
    expect(answer.textContent).toContain(shown);
  });
});
