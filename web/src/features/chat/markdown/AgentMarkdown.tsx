import { memo, useMemo, useRef } from "react";
import ReactMarkdown, { defaultUrlTransform, type Components, type Options } from "react-markdown";
import type { Root as HastRoot } from "hast";
import type { Definition, FootnoteDefinition, FootnoteReference, Root, RootContent } from "mdast";
import { defaultHandlers } from "mdast-util-to-hast";
import { ChatImage } from "./ChatImage";
import { ChatLink } from "./ChatLink";
import { MarkdownTable } from "./MarkdownTable";
import { StreamingMarkdown, type FootnoteState } from "./streamingMarkdown";

// Agent answers are Markdown written by a model, and the window's bridge reaches the native side, so
// nothing in an answer may run or navigate: raw HTML is shown as text (no rehype-raw), an address keeps
// only the renderer's safe schemes (web, mail, chat) or none, links go through ChatLink, and images from
// other servers wait for a click (ChatImage).
//
// An answer is one document, parsed as it grows (streamingMarkdown); each top-level block is drawn on its
// own and again only when it changes, so a streamed delta costs the same early and late in a long answer.

const COMPONENTS: Components = { a: ChatLink, table: MarkdownTable, img: ChatImage };

type Handlers = NonNullable<NonNullable<Options["remarkRehypeOptions"]>["handlers"]>;

const isFootnoteSection = (node: HastRoot["children"][number]) =>
  node.type === "element" && node.tagName === "section" && node.properties?.dataFootnotes !== undefined;

/** Hands the renderer an already parsed tree instead of parsing its (empty) text. */
const supplyTree = (tree: Root) => () => () => tree;
const dropFootnoteSection = () => (tree: HastRoot) => {
  tree.children = tree.children.filter((node) => !isFootnoteSection(node));
};
const keepFootnoteSection = () => (tree: HastRoot) => {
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

function renderTree(tree: Root, rehypePlugin: () => (tree: HastRoot) => void, handlers?: Handlers) {
  return (
    <ReactMarkdown
      remarkPlugins={[supplyTree(tree)]}
      rehypePlugins={[rehypePlugin]}
      remarkRehypeOptions={handlers ? { handlers } : undefined}
      urlTransform={defaultUrlTransform}
      components={COMPONENTS}
    >
      {""}
    </ReactMarkdown>
  );
}

const MarkdownBlockView = memo(function MarkdownBlockView(props: {
  node: RootContent;
  definitions: readonly Definition[];
  footnotesBefore: FootnoteState;
}) {
  const { node, definitions, footnotesBefore } = props;
  // The definitions go along so reference links resolve; they draw nothing themselves.
  const tree: Root = { type: "root", children: [node, ...definitions] };
  return renderTree(tree, dropFootnoteSection, footnoteHandlers(footnotesBefore));
});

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

export const PROSE =
  "prose prose-sm max-w-none text-fg prose-p:my-1 prose-headings:text-fg prose-strong:text-fg prose-li:text-fg " +
  "prose-pre:rounded prose-pre:bg-surface prose-pre:p-2 prose-pre:text-fg prose-code:text-[12px] " +
  "prose-code:text-cat-lightblue prose-code:before:content-none prose-code:after:content-none";

/** One text part of an answer, drawn as one Markdown document that may still be growing. */
export function AgentMarkdown({ content }: { content: string }) {
  const parser = useRef<StreamingMarkdown | null>(null);
  parser.current ??= new StreamingMarkdown();
  const doc = useMemo(() => parser.current!.update(content), [content]);
  const notes = doc.footnotes;
  const signature = useMemo(
    () =>
      notes.references.length === 0
        ? ""
        : JSON.stringify([notes.references.map((r) => r.identifier), notes.definitions.map((d) => d.position)]),
    [notes],
  );
  return (
    <div className={PROSE}>
      {doc.blocks.map((block, i) => (
        <MarkdownBlockView
          key={i}
          node={block.node}
          definitions={doc.definitions}
          footnotesBefore={block.footnotesBefore}
        />
      ))}
      {signature !== "" && (
        <FootnotesView signature={signature} references={notes.references} definitions={notes.definitions} />
      )}
    </div>
  );
}
