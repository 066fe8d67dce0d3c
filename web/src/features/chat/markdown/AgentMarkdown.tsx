import { memo, useEffect, useMemo, useState } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { defaultUrlTransform } from "react-markdown";
import type { Root as HastRoot, Nodes as HastNodes } from "hast";
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import { urlAttributes } from "html-url-attributes";
import type { Definition, FootnoteDefinition, FootnoteReference, Root } from "mdast";
import { defaultHandlers, toHast, type Handlers } from "mdast-util-to-hast";
import { visit } from "unist-util-visit";
import { ChatImage } from "./ChatImage";
import { ChatLink } from "./ChatLink";
import { MarkdownTable } from "./MarkdownTable";
import { StreamingMarkdown, type FootnoteState, type MarkdownBlock } from "./streamingMarkdown";
import { useReportGrowth } from "../stayAtBottom";

// Agent answers are Markdown written by a model, and the window's bridge reaches the native side, so
// nothing in an answer may run or navigate: raw HTML is shown as text (no rehype-raw), an address keeps
// only the renderer's safe schemes (web, mail, chat) or none, links go through ChatLink, and images from
// other servers wait for a click (ChatImage).
//
// An answer is one document, parsed as it grows (streamingMarkdown); each top-level block is drawn on its
// own and again only when it changes, so a streamed delta costs the same early and late in a long answer.
// Blocks that settled in the same update (a text that arrived at once) are drawn together, in one
// conversion per group: thousands of one-line blocks each converted on its own cost more in conversions
// than in drawing.
// A long text that arrives at once is drawn over several frames, a bounded part per frame, so the window
// keeps answering meanwhile. Blocks are drawn in groups: a box with thousands of children costs the web
// view time in their number whenever one is added (the typography's `p:last-of-type` makes it restyle
// them all), which made each frame of a long answer slower than the one before.
//
// A block goes from its parsed tree to React elements as react-markdown takes it, by the same libraries,
// without the Markdown processor react-markdown builds for each of its uses: thousands of small blocks
// (one-line paragraphs, headings) spent more time building processors than drawing (0.9 s of 1.9 s for
// 6,700 paragraphs in WebKit). The answers are drawn as react-markdown draws them; its renderer stays the
// tests' reference.

/** Blocks per group. */
const GROUP = 64;
// The typography takes the margin off the first and the last block; the groups pass that on.
const GROUP_CLASS = "[&:first-child>:first-child]:mt-0 [&:last-child>:last-child]:mb-0";

const COMPONENTS: Components = { a: ChatLink, table: MarkdownTable, img: ChatImage };

const isFootnoteSection = (node: HastRoot["children"][number]) =>
  node.type === "element" && node.tagName === "section" && node.properties?.dataFootnotes !== undefined;

/** The line break the conversion puts between top-level elements, which the chat does not draw. */
const isBlockSeparator = (node: HastRoot["children"][number]) =>
  node.type === "text" && node.value === "\n" && node.position === undefined;

const keepBlocks = (tree: HastRoot) => {
  tree.children = tree.children.filter((node) => !isFootnoteSection(node) && !isBlockSeparator(node));
};
const keepFootnoteSection = (tree: HastRoot) => {
  tree.children = tree.children.filter(isFootnoteSection);
};

/** Footnote references numbered as in the whole document: the numbering carries on from earlier blocks. */
function footnoteHandlers(before: FootnoteState): Handlers {
  const seeded = new WeakSet<object>();
  return {
    footnoteReference(state, node) {
      if (!seeded.has(state)) {
        seeded.add(state);
        state.footnoteOrder.push(...before.order);
        for (const [id, count] of before.counts) state.footnoteCounts.set(id, count);
      }
      return defaultHandlers.footnoteReference(state, node);
    },
  };
}

const URL_ATTRIBUTES = Object.entries(urlAttributes);

/**
 * What react-markdown does to the tree before it makes elements, with the chat's settings: raw HTML as its
 * text, and every address through the renderer's filter of safe schemes.
 */
function makeInert(tree: HastRoot): void {
  visit(tree, (node: HastNodes, index, parent) => {
    if (node.type === "raw" && parent && typeof index === "number") {
      parent.children[index] = { type: "text", value: node.value };
      return index;
    }
    if (node.type !== "element") return;
    for (const [key, tags] of URL_ATTRIBUTES) {
      if (!Object.hasOwn(node.properties, key) || (tags !== null && !tags.includes(node.tagName))) continue;
      node.properties[key] = defaultUrlTransform(String(node.properties[key] || ""));
    }
  });
}

function renderTree(tree: Root, transform: (tree: HastRoot) => void, handlers?: Handlers) {
  const hast = toHast(tree, { allowDangerousHtml: true, handlers }) as HastRoot;
  transform(hast);
  makeInert(hast);
  return toJsxRuntime(hast, {
    Fragment,
    components: COMPONENTS,
    ignoreInvalidStyle: true,
    jsx,
    jsxs,
    passKeys: true,
    passNode: true,
  });
}

interface BlocksProps {
  blocks: readonly MarkdownBlock[];
  definitions: readonly Definition[];
}

const sameBlocks = (a: BlocksProps, b: BlocksProps) =>
  a.definitions === b.definitions &&
  a.blocks.length === b.blocks.length &&
  a.blocks.every((block, i) => block === b.blocks[i]);

/** Blocks drawn together, in one conversion; drawn again only when one of them or the definitions changed. */
const BlockRun = memo(function BlockRun({ blocks, definitions }: BlocksProps) {
  // The definitions go along so reference links resolve; they draw nothing themselves.
  const tree: Root = { type: "root", children: [...blocks.map((block) => block.node), ...definitions] };
  return renderTree(tree, keepBlocks, footnoteHandlers(blocks[0].footnotesBefore));
}, sameBlocks);

/** Runs of blocks that settled in the same update; a block still open is a run of its own. */
function runsOf(blocks: readonly MarkdownBlock[]): { first: number; blocks: MarkdownBlock[] }[] {
  const runs: { first: number; blocks: MarkdownBlock[] }[] = [];
  blocks.forEach((block, i) => {
    const run = runs.at(-1);
    if (run && block.settledIn !== undefined && run.blocks[0].settledIn === block.settledIn) run.blocks.push(block);
    else runs.push({ first: i, blocks: [block] });
  });
  return runs;
}

const FootnotesView = memo(
  function FootnotesView(props: {
    signature: string;
    references: readonly FootnoteReference[];
    definitions: readonly FootnoteDefinition[];
  }) {
    // Every reference in document order numbers the notes as the whole document would.
    const tree: Root = {
      type: "root",
      children: [{ type: "paragraph", children: [...props.references] }, ...props.definitions],
    };
    return renderTree(tree, keepFootnoteSection);
  },
  (a, b) => a.signature === b.signature,
);

/** Drawn again only when one of its blocks or the definitions changed. */
const BlockGroup = memo(function BlockGroup({ blocks, definitions }: BlocksProps) {
  return (
    <div className={GROUP_CLASS} data-block-group="">
      {runsOf(blocks).map((run) => (
        <BlockRun key={run.first} blocks={run.blocks} definitions={definitions} />
      ))}
    </div>
  );
}, sameBlocks);

function groupsOf<T>(items: readonly T[], size: number): T[][] {
  const groups: T[][] = [];
  for (let i = 0; i < items.length; i += size) groups.push(items.slice(i, i + size));
  return groups;
}

/**
 * A piece of text kept as plain text (see streamingMarkdown): its own block, its line breaks kept. Runs of
 * spaces and tabs are kept only where the piece has any: the web view lays out text with kept spaces
 * several times slower, and single spaces look the same either way.
 */
const PlainPiece = memo(function PlainPiece({ text }: { text: string }) {
  return <div className={/\t| {2}|(^|\n) /.test(text) ? "whitespace-pre-wrap" : "whitespace-pre-line"}>{text}</div>;
});

export const PROSE =
  "prose prose-sm max-w-none text-fg prose-p:my-1 prose-headings:text-fg prose-strong:text-fg prose-li:text-fg " +
  "prose-pre:rounded prose-pre:bg-surface prose-pre:p-2 prose-pre:text-fg prose-code:text-[12px] " +
  "prose-code:text-cat-lightblue prose-code:before:content-none prose-code:after:content-none";

/** One text part of an answer, drawn as one Markdown document that may still be growing. */
export function AgentMarkdown({ content }: { content: string }) {
  const [parser] = useState(() => new StreamingMarkdown());
  // A new frame number asks for the next part of a text that did not fit in one frame.
  const [frame, setFrame] = useState(0);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `frame` asks the parser, which keeps its place, to go on
  const doc = useMemo(() => parser.update(content), [parser, content, frame]);
  useEffect(() => {
    if (doc.complete) return;
    const next = requestAnimationFrame(() => setFrame((f) => f + 1));
    return () => cancelAnimationFrame(next);
  }, [doc]);
  useReportGrowth(doc);
  const notes = doc.footnotes;
  const signature = useMemo(
    () =>
      notes.references.length === 0
        ? ""
        : JSON.stringify([notes.references.map((r) => r.identifier), notes.definitions.map((d) => d.position)]),
    [notes],
  );
  return (
    // Busy while part of a long text is still to be drawn.
    <div className={PROSE} aria-busy={doc.complete ? undefined : true}>
      {groupsOf(doc.blocks, GROUP).map((blocks, g) => (
        <BlockGroup key={g} blocks={blocks} definitions={doc.definitions} />
      ))}
      {doc.plain.map((text, i) => (
        <PlainPiece key={i} text={text} />
      ))}
      {signature !== "" && (
        <FootnotesView signature={signature} references={notes.references} definitions={notes.definitions} />
      )}
    </div>
  );
}
