import type { Definition, FootnoteDefinition, FootnoteReference, Nodes, RootContent } from "mdast";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { gfmSyntax } from "./gfmSyntax";

// An answer streams in as a growing text, but it is one CommonMark + GFM document: a reference link may
// meet its definition later, a list may go on after a blank line, footnotes are numbered across it.
//
// Parsing the whole text at every frame would make each frame cost as much as the answer is long. Block
// structure settles as the text grows: once a top-level block is followed by another, it never changes
// again (CommonMark closes blocks for good), except through the definitions of reference links and
// footnotes, which may come anywhere. So only the text from the last top-level block on is parsed
// again, with the definitions found before it, and everything is parsed afresh when the set of
// definitions changes.

const parser = unified().use(remarkParse).use(gfmSyntax).freeze();

/** Footnote numbering where a block begins: identifiers in the order of their first reference, and counts. */
export interface FootnoteState {
  order: readonly string[];
  counts: ReadonlyMap<string, number>;
}

export interface MarkdownBlock {
  node: RootContent;
  footnotesBefore: FootnoteState;
}

export interface MarkdownSnapshot {
  /** Top-level blocks in order; settled blocks keep their object from one snapshot to the next. */
  blocks: readonly MarkdownBlock[];
  /** Every reference-link definition of the document, in order. */
  definitions: readonly Definition[];
  /** Every footnote reference in order and every footnote definition, for the notes at the end. */
  footnotes: { references: readonly FootnoteReference[]; definitions: readonly FootnoteDefinition[] };
}

const NO_FOOTNOTES: FootnoteState = { order: [], counts: new Map() };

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

/** The labels a part of the text defines, as one comparable text. */
function labelsOf(nodes: readonly RootContent[]): string {
  const found: Found = { definitions: [], footnoteDefinitions: [], references: [] };
  for (const node of nodes) findIn(node, found);
  const labels = new Set([
    ...found.definitions.map((d) => "d:" + d.identifier),
    ...found.footnoteDefinitions.map((d) => "f:" + d.identifier),
  ]);
  return [...labels].sort().join("\n");
}

const start = (node: RootContent) => node.position?.start.offset ?? 0;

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
  private text = "";
  private settled: SettledBlock[] = [];
  /** Where the part of the text that is parsed again begins. */
  private openFrom = 0;
  /** Labels the settled blocks define, and the source that declares them to a parse of the rest. */
  private settledLabels = new Set<string>();
  private declarations = "";
  /** Labels the open blocks defined at the last parse. */
  private openLabels = "";
  private snapshot: MarkdownSnapshot | null = null;

  update(text: string): MarkdownSnapshot {
    if (this.snapshot !== null && text === this.text) return this.snapshot;
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;

    const wholeText = this.openFrom === 0;
    let open = this.parseOpenPart();
    if (!wholeText && open.labels !== this.openLabels) {
      // A definition came or went after settled blocks were read: read the whole text again.
      this.reset();
      this.text = text;
      open = this.parseOpenPart();
    }
    this.openLabels = labelsOf(open.blocks);
    this.snapshot = this.buildSnapshot(open.blocks, open.found);
    return this.snapshot;
  }

  private reset(): void {
    this.settled = [];
    this.openFrom = 0;
    this.settledLabels = new Set();
    this.declarations = "";
    this.openLabels = "";
    this.snapshot = null;
  }

  /**
   * Parses from `openFrom` on; every block but the last settles. Answers the blocks still open and the
   * labels defined in all that was parsed.
   */
  private parseOpenPart(): { blocks: RootContent[]; found: Found; labels: string } {
    const prefix = this.declarations;
    const source = prefix + this.text.slice(this.openFrom);
    const tree = parser.parse(source);
    const children = tree.children.filter((c) => start(c) >= prefix.length);
    const labels = labelsOf(children);
    // A block settles once the next block's first line is whole: until its line ends, that line may
    // still turn out to continue the block before it ("4" becoming the list item "4.").
    let firstOpen = children.length - 1;
    while (firstOpen > 0 && !/[\r\n]/.test(source.slice(start(children[firstOpen])))) firstOpen--;
    if (firstOpen < 0) firstOpen = 0;

    let before = this.settled.length > 0 ? this.footnotesAfter(this.settled.length - 1) : NO_FOOTNOTES;
    for (const node of children.slice(0, firstOpen)) {
      const found: Found = { definitions: [], footnoteDefinitions: [], references: [] };
      findIn(node, found);
      this.settled.push({ node, footnotesBefore: before, found });
      before = advance(before, found.references);
      this.declare(found);
    }
    const blocks = children.slice(firstOpen);
    this.openFrom += blocks.length > 0 ? start(blocks[0]) - prefix.length : source.length - prefix.length;

    const found: Found = { definitions: [], footnoteDefinitions: [], references: [] };
    for (const node of blocks) findIn(node, found);
    return { blocks, found, labels };
  }

  private footnotesAfter(index: number): FootnoteState {
    const block = this.settled[index];
    return advance(block.footnotesBefore, block.found.references);
  }

  /** Declares a settled block's labels to later parses; the first definition of a label counts. */
  private declare(found: Found): void {
    for (const d of found.definitions) {
      const key = "d:" + d.identifier;
      if (this.settledLabels.has(key)) continue;
      this.settledLabels.add(key);
      this.declarations += `[${d.label ?? d.identifier}]: x\n\n`;
    }
    for (const d of found.footnoteDefinitions) {
      const key = "f:" + d.identifier;
      if (this.settledLabels.has(key)) continue;
      this.settledLabels.add(key);
      this.declarations += `[^${d.label ?? d.identifier}]: x\n\n`;
    }
  }

  private buildSnapshot(openBlocks: RootContent[], openFound: Found): MarkdownSnapshot {
    const previous = this.snapshot;
    const before = this.settled.length > 0 ? this.footnotesAfter(this.settled.length - 1) : NO_FOOTNOTES;
    const blocks: MarkdownBlock[] = [...this.settled, ...openBlocks.map((node) => ({ node, footnotesBefore: before }))];

    const definitions = [...this.settled.flatMap((b) => b.found.definitions), ...openFound.definitions];
    const sameDefinitions =
      previous !== null &&
      previous.definitions.length === definitions.length &&
      previous.definitions.every((d, i) => sameDefinition(d, definitions[i]));

    return {
      blocks,
      // Unchanged definitions keep their list, so settled blocks need not be drawn again.
      definitions: sameDefinitions ? previous.definitions : definitions,
      footnotes: {
        references: [...this.settled.flatMap((b) => b.found.references), ...openFound.references],
        definitions: [...this.settled.flatMap((b) => b.found.footnoteDefinitions), ...openFound.footnoteDefinitions],
      },
    };
  }
}
