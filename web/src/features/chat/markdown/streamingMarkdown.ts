import type { Definition, FootnoteDefinition, FootnoteReference, Nodes, RootContent } from "mdast";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { gfmSyntax } from "./gfmSyntax";
import { inlineNesting } from "./inlineNesting";
import { readSimpleBlocks } from "./simpleBlocks";

// An answer streams in as a growing text, but it is one CommonMark + GFM document: a reference link may
// meet its definition later, a list may go on after a blank line, footnotes are numbered across it.
//
// Parsing the whole text at every frame would make each frame cost as much as the answer is long. Block
// structure settles as the text grows: once a top-level block is followed by another, it never changes
// again (CommonMark closes blocks for good), except through the definitions of reference links and
// footnotes, which may come anywhere. So only the text from the last top-level block on is parsed
// again, with the definitions found before it, and everything is parsed afresh when the set of
// definitions changes.
//
// A long text that arrives at once is read a step at a time, as if it had streamed in, so that one
// update does a bounded amount of work and the caller draws the rest on later frames. Runs of short blocks
// of plain words are read without the parser (simpleBlocks), a bounded number per update. A single block
// that grows past a bound would be parsed again at every step: from such a block on, the text is kept
// as plain text, in pieces that later text never changes.

// Nesting is read only to the bounds of nestingLimits: quotes and lists through the build's patch of
// micromark, emphasis and brackets through `inlineNesting`.
const parser = unified().use(remarkParse).use(gfmSyntax).use(inlineNesting).freeze();

/** Footnote numbering where a block begins: identifiers in the order of their first reference, and counts. */
export interface FootnoteState {
  order: readonly string[];
  counts: ReadonlyMap<string, number>;
}

export interface MarkdownBlock {
  node: RootContent;
  footnotesBefore: FootnoteState;
  /** For a settled block, the update that settled it: blocks settled together may be drawn together. */
  settledIn?: number;
}

export interface MarkdownSnapshot {
  /** Top-level blocks in order; settled blocks keep their object from one snapshot to the next. */
  blocks: readonly MarkdownBlock[];
  /** The text after the blocks when it is kept as plain text; finished pieces keep their text. */
  plain: readonly string[];
  /** Whether the whole text is in the snapshot; if not, later updates with the same text go on. */
  complete: boolean;
  /** Every reference-link definition of the document, in order. */
  definitions: readonly Definition[];
  /** Every footnote reference in order and every footnote definition, for the notes at the end. */
  footnotes: { references: readonly FootnoteReference[]; definitions: readonly FootnoteDefinition[] };
}

const NO_FOOTNOTES: FootnoteState = { order: [], counts: new Map() };

export interface StreamingLimits {
  /** About how many characters one update parses. */
  budget: number;
  /** How many characters of plain text one update adds. */
  plainBudget: number;
  /** Characters of new text read per step. */
  step: number;
  /** An open block longer than this, and everything after it, is kept as plain text. */
  blockLimit: number;
  /** Plain text is cut into pieces of about this length, after a line break or a space where one is near. */
  plainPiece: number;
  /** How many blocks one update settles at most where it reads them without the parser. */
  simpleBlocks: number;
}

export const DEFAULT_LIMITS: StreamingLimits = {
  budget: 65_536,
  plainBudget: 131_072,
  step: 32_768,
  blockLimit: 100_000,
  plainPiece: 16_384,
  simpleBlocks: 1_024,
};

/** How far back from a piece's end a cut looks for a line break or a space. */
const CUT_SEARCH = 1024;

interface Found {
  definitions: Definition[];
  footnoteDefinitions: FootnoteDefinition[];
  references: FootnoteReference[];
}

/** Definitions and footnote references inside a node, in document order. */
function findIn(node: Nodes, found: Found): void {
  if (node.type === "definition") found.definitions.push(node);
  else if (node.type === "footnoteDefinition") found.footnoteDefinitions.push(node);
  else if (node.type === "footnoteReference") found.references.push(node);
  if ("children" in node) for (const child of node.children) findIn(child, found);
}

/** The labels a part of the text defines, each by its kind and identifier, with the label as written. */
function labelsOf(nodes: readonly RootContent[]): Map<string, string> {
  const found: Found = { definitions: [], footnoteDefinitions: [], references: [] };
  for (const node of nodes) findIn(node, found);
  return labelsFound(found);
}

function labelsFound(found: Found): Map<string, string> {
  const labels = new Map<string, string>();
  for (const d of found.definitions) labels.set("d:" + d.identifier, `[${d.label ?? d.identifier}]`);
  for (const d of found.footnoteDefinitions) labels.set("f:" + d.identifier, `[^${d.label ?? d.identifier}]`);
  return labels;
}

/** The last line break in `text` from `from` to before `to`, or -1; looks at nothing outside that span. */
function lastLineBreak(text: string, from: number, to: number): number {
  const span = text.slice(from, to);
  const at = Math.max(span.lastIndexOf("\n"), span.lastIndexOf("\r"));
  return at < 0 ? -1 : from + at;
}

/**
 * Where a piece of plain text that begins at `pieceStart` and should end near `at` ends: after a line
 * break, else after a space, else at `at`.
 */
function cutAfterBreak(text: string, pieceStart: number, at: number): number {
  const from = Math.max(pieceStart, at - CUT_SEARCH);
  const line = lastLineBreak(text, from, at);
  if (line >= 0) return line + 1;
  const space = text.slice(from, at).lastIndexOf(" ");
  return space >= 0 ? from + space + 1 : at;
}

const start = (node: RootContent) => node.position?.start.offset ?? 0;

/** Where the line holding `at` begins, when only spaces and tabs come before `at` on it; else `at`. */
function lineStart(text: string, at: number): number {
  let from = at;
  while (from > 0 && (text[from - 1] === " " || text[from - 1] === "\t")) from--;
  return from === 0 || text[from - 1] === "\n" || text[from - 1] === "\r" ? from : at;
}

/** Code that is indented rather than fenced. */
const isIndentedCode = (node: RootContent, source: string) =>
  node.type === "code" && !/^ {0,3}(```|~~~)/.test(source.slice(start(node), start(node) + 6));

const sameDefinition = (a: Definition, b: Definition) =>
  a === b || (a.identifier === b.identifier && a.url === b.url && a.title === b.title);

function advance(state: FootnoteState, references: readonly FootnoteReference[]): FootnoteState {
  if (references.length === 0) return state;
  const order = [...state.order];
  const counts = new Map(state.counts);
  for (const ref of references) {
    const id = String(ref.identifier).toUpperCase();
    if (!counts.has(id)) order.push(id);
    counts.set(id, (counts.get(id) ?? 0) + 1);
  }
  return { order, counts };
}

interface SettledBlock extends MarkdownBlock {
  found: Found;
}

export class StreamingMarkdown {
  private readonly limits: StreamingLimits;
  private text = "";
  /** How much of the text has been read as Markdown. */
  private readTo = 0;
  private settled: SettledBlock[] = [];
  /** Where the part of the text that is parsed again begins. */
  private openFrom = 0;
  private openBlocks: RootContent[] = [];
  /** Where each open block begins in the text. */
  private openStarts: number[] = [];
  private openFound: Found = { definitions: [], footnoteDefinitions: [], references: [] };
  /** Labels declared to parses of the rest: those of settled blocks, and all known at a fresh start. */
  private declaredLabels = new Map<string, string>();
  private declarations = "";
  /** Labels the open blocks defined at the last parse. */
  private openLabels = new Map<string, string>();
  /** Where plain text begins, once a block grew too long; its finished pieces, where they end, and how far it is read. */
  private plainFrom: number | null = null;
  private plainPieces: string[] = [];
  private piecesEnd = 0;
  private plainTo = 0;
  private snapshot: MarkdownSnapshot | null = null;
  /** Updates so far. */
  private updates = 0;

  /** `limits` in place of the defaults. */
  constructor(limits: Partial<StreamingLimits> = {}) {
    this.limits = { ...DEFAULT_LIMITS, ...limits };
  }

  /**
   * The document for `text`, which usually extends the text of the last update. At most about the
   * budget's characters of it are read; the snapshot says whether it holds the whole text.
   */
  update(text: string): MarkdownSnapshot {
    const { budget } = this.limits;
    if (this.snapshot !== null && text === this.text && this.snapshot.complete) return this.snapshot;
    if (!text.startsWith(this.text)) this.restart(new Map());
    this.text = text;
    this.updates++;

    let spent = 0;
    const settledBefore = this.settled.length;
    const simpleLeft = () => this.limits.simpleBlocks - (this.settled.length - settledBefore);
    while (this.plainFrom === null && this.readTo < text.length && spent < budget && simpleLeft() > 0) {
      if (this.longLineAhead()) {
        // No need to parse it to know: one line of the open part is already longer than a block may be.
        this.endMarkdown();
        break;
      }
      const end = this.nextStop();
      spent += end - this.openFrom;
      this.readUpTo(end, simpleLeft());
      if (this.plainFrom === null && this.readTo - this.openFrom > this.limits.blockLimit) this.endMarkdown();
    }
    if (this.plainFrom !== null) this.addPlain(this.limits.plainBudget);

    this.snapshot = this.buildSnapshot();
    return this.snapshot;
  }

  /** Forgets what was read; `known` are definition labels the text is known to hold. */
  private restart(known: ReadonlyMap<string, string>): void {
    this.readTo = 0;
    this.settled = [];
    this.openFrom = 0;
    this.openBlocks = [];
    this.openStarts = [];
    this.openFound = { definitions: [], footnoteDefinitions: [], references: [] };
    this.declaredLabels = new Map();
    this.declarations = "";
    this.openLabels = new Map();
    this.plainFrom = null;
    this.plainPieces = [];
    this.piecesEnd = 0;
    this.plainTo = 0;
    this.snapshot = null;
    for (const [key, label] of known) this.declareLabel(key, label);
  }

  /** Whether the open part goes on for more than a block may hold without a line break. */
  private longLineAhead(): boolean {
    const { text, openFrom } = this;
    const { blockLimit } = this.limits;
    return text.length - openFrom > blockLimit && lastLineBreak(text, openFrom, openFrom + blockLimit) < 0;
  }

  /** Where the next step ends: its last line break, or its full length when it has none. */
  private nextStop(): number {
    const { text, readTo } = this;
    const limit = readTo + this.limits.step;
    if (limit >= text.length) return text.length;
    const lineEnd = lastLineBreak(text, readTo, limit);
    return lineEnd >= 0 ? lineEnd + 1 : limit;
  }

  /**
   * Reads the text up to `end` as the stream would have when it had come that far; of the blocks read
   * without the parser, at most `simple`. Stops before `end` when those were more.
   */
  private readUpTo(end: number, simple: number): void {
    const wholeText = this.openFrom === 0;
    const read = readSimpleBlocks(this.text, this.openFrom, end, simple);
    for (const node of read.nodes) this.settle(node);
    this.openFrom = read.end;
    if (read.nodes.length === simple && read.end < end) {
      // The rest is read by the next update. The open blocks' labels stay as the last parse found them:
      // those blocks began where the simple ones did, which define none.
      this.readTo = read.end;
      this.openBlocks = [];
      this.openStarts = [];
      this.openFound = { definitions: [], footnoteDefinitions: [], references: [] };
      return;
    }
    const before = this.openLabels;
    const open = this.parseOpenPart(end);
    const known = (key: string) => this.declaredLabels.has(key);
    const gone = [...before.keys()].some((key) => !open.labels.has(key) && !known(key));
    const fresh = [...open.labels.keys()].some((key) => !before.has(key) && !known(key));
    if (!wholeText && (fresh || gone)) {
      // A definition came or went after settled blocks were read: read the text again from its start,
      // declaring every label it is now known to define.
      this.restart(new Map([...this.declaredLabels, ...open.labels]));
      return;
    }
    this.openLabels = labelsOf(open.blocks);
    this.openBlocks = open.blocks;
    this.openStarts = open.starts;
    this.openFound = open.found;
  }

  /**
   * The open part grew too long: the text from the last open block on stays plain text. Only the block
   * on the unfinished last line can be that last block, so the one before it (if any) settles as it is.
   */
  private endMarkdown(): void {
    const last = this.openBlocks.length - 1;
    for (const node of this.openBlocks.slice(0, Math.max(0, last))) this.settle(node);
    this.plainFrom = this.piecesEnd = this.plainTo = last >= 0 ? this.openStarts[last] : this.openFrom;
    this.openBlocks = [];
    this.openStarts = [];
    this.openFound = { definitions: [], footnoteDefinitions: [], references: [] };
  }

  /**
   * Parses from `openFrom` to `end`; every block but the last settles. Answers the blocks still open and
   * the labels defined in all that was parsed.
   */
  private parseOpenPart(end: number): {
    blocks: RootContent[];
    starts: number[];
    found: Found;
    labels: Map<string, string>;
  } {
    const prefix = this.declarations;
    const source = prefix + this.text.slice(this.openFrom, end);
    const tree = parser.parse(source);
    const children = tree.children.filter((c) => start(c) >= prefix.length);
    const labels = labelsOf(children);
    // A block settles once the next block's first line is whole: until its line ends, that line may
    // still turn out to continue the block before it ("4" becoming the list item "4.").
    let firstOpen = children.length - 1;
    while (firstOpen > 0 && !/[\r\n]/.test(source.slice(start(children[firstOpen])))) firstOpen--;
    // The parser reads the first line after indented code, blank lines between or not, as if it could
    // continue the code ("-" there is not an empty list item but text): a block after one is read with it.
    while (firstOpen > 0 && isIndentedCode(children[firstOpen - 1], source)) firstOpen--;
    if (firstOpen < 0) firstOpen = 0;

    for (const node of children.slice(0, firstOpen)) this.settle(node);
    const blocks = children.slice(firstOpen);
    // A block is read again from the start of its first line: the indentation before it counts (a list
    // item's content is placed by its marker's column).
    const starts = blocks.map((node) => lineStart(this.text, this.openFrom + start(node) - prefix.length));
    this.openFrom = blocks.length > 0 ? starts[0] : lineStart(this.text, end);
    this.readTo = end;

    const found: Found = { definitions: [], footnoteDefinitions: [], references: [] };
    for (const node of blocks) findIn(node, found);
    return { blocks, starts, found, labels };
  }

  private settle(node: RootContent): void {
    const before = this.settled.length > 0 ? this.footnotesAfter(this.settled.length - 1) : NO_FOOTNOTES;
    const found: Found = { definitions: [], footnoteDefinitions: [], references: [] };
    findIn(node, found);
    this.settled.push({ node, footnotesBefore: before, found, settledIn: this.updates });
    this.declare(found);
  }

  /** Adds at most `budget` characters of plain text. */
  private addPlain(budget: number): void {
    const { text, limits } = this;
    const to = Math.min(text.length, this.plainTo + budget);
    while (to - this.piecesEnd >= limits.plainPiece) {
      const cut = cutAfterBreak(text, this.piecesEnd, this.piecesEnd + limits.plainPiece);
      this.plainPieces.push(text.slice(this.piecesEnd, cut));
      this.piecesEnd = cut;
    }
    this.plainTo = to;
  }

  private footnotesAfter(index: number): FootnoteState {
    const block = this.settled[index];
    return advance(block.footnotesBefore, block.found.references);
  }

  /** Declares a settled block's labels to later parses; the first definition of a label counts. */
  private declare(found: Found): void {
    for (const [key, label] of labelsFound(found)) this.declareLabel(key, label);
  }

  /**
   * Makes later parses read references to the label as references. The declaration's own address is
   * never drawn: references are drawn with the document's real definitions.
   */
  private declareLabel(key: string, label: string): void {
    if (this.declaredLabels.has(key)) return;
    this.declaredLabels.set(key, label);
    this.declarations += `${label}: x\n\n`;
  }

  private buildSnapshot(): MarkdownSnapshot {
    const { openBlocks, openFound } = this;
    const previous = this.snapshot;
    const before = this.settled.length > 0 ? this.footnotesAfter(this.settled.length - 1) : NO_FOOTNOTES;
    const blocks: MarkdownBlock[] = [...this.settled, ...openBlocks.map((node) => ({ node, footnotesBefore: before }))];

    const definitions = [...this.settled.flatMap((b) => b.found.definitions), ...openFound.definitions];
    const sameDefinitions =
      previous !== null &&
      previous.definitions.length === definitions.length &&
      previous.definitions.every((d, i) => sameDefinition(d, definitions[i]));

    const unfinished = this.plainTo > this.piecesEnd ? [this.text.slice(this.piecesEnd, this.plainTo)] : [];
    const plain = this.plainFrom === null ? [] : [...this.plainPieces, ...unfinished];
    const complete = this.plainFrom === null ? this.readTo === this.text.length : this.plainTo === this.text.length;

    return {
      blocks,
      plain,
      complete,
      // Unchanged definitions keep their list, so settled blocks need not be drawn again.
      definitions: sameDefinitions ? previous.definitions : definitions,
      footnotes: {
        references: [...this.settled.flatMap((b) => b.found.references), ...openFound.references],
        definitions: [...this.settled.flatMap((b) => b.found.footnoteDefinitions), ...openFound.footnoteDefinitions],
      },
    };
  }
}
