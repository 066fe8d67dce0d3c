import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentPropsWithoutRef,
  type ReactNode,
  type RefObject,
} from "react";
import type { ExtraProps } from "react-markdown";
import { useClipboardCopy } from "../../../components/useClipboardCopy";
import { readTable, tableToCsv, tableToMarkdown, type TableCells } from "./tableExport";

const NARROW_BELOW_PX = 420;
/** Longer tables scroll in a box of their own, their header in view. */
const LONG_TABLE_ROWS = 12;
export const COPIED_MS = 1500;
export const COPY_MARKDOWN = "Copy table";
export const COPY_CSV = "Copy CSV";
export const COPIED = "Copied";

type TableProps = ComponentPropsWithoutRef<"table"> & ExtraProps;

/** Whether the box's content is narrower than a table can be read in; false where nothing measures it. */
function useNarrow(box: RefObject<HTMLDivElement | null>): boolean {
  const [narrow, setNarrow] = useState(false);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const width = entries[entries.length - 1]?.contentRect.width;
      if (width !== undefined) setNarrow(width < NARROW_BELOW_PX);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [box]);
  return narrow;
}

const TOOL_BUTTON = "rounded px-1.5 py-0.5 text-[10px] text-fg-muted hover:bg-surface-hover";

const TABLE_CLASS =
  "w-full border-collapse text-[12px] " +
  "[&_th]:border [&_th]:border-line [&_th]:bg-surface-hover [&_th]:px-2 [&_th]:py-1 [&_th]:text-left " +
  "[&_th]:font-semibold [&_th]:whitespace-nowrap [&_th]:text-fg " +
  "[&_td]:border [&_td]:border-line [&_td]:px-2 [&_td]:py-1 [&_td]:align-top [&_td]:text-fg " +
  "[&_tbody_tr:nth-child(even)]:bg-surface-hover/40";

// Sticky cells lose their collapsed border while they scroll, so the lower edge is drawn as a shadow.
const STICKY_HEADER = "[&_th]:sticky [&_th]:top-0 [&_th]:z-[1] [&_th]:shadow-[inset_0_-1px_0_#3e3e42]";

function Cards({ headers, rows }: TableCells) {
  return (
    <div className="flex flex-col gap-1.5">
      {rows.map((row, r) => (
        <div key={r} className="rounded border border-line bg-surface-hover px-2.5 py-2" data-testid="table-card">
          <div className="text-[13px] font-semibold break-words text-fg">{row[0]}</div>
          {row.slice(1).map((cell, c) => (
            <div key={c} className="mt-1 flex gap-2 text-[12px]">
              <span className="min-w-[68px] shrink-0 text-fg-muted">{headers[c + 1]}</span>
              <span className="min-w-0 break-words text-fg">{cell}</span>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

/** A table of an agent's answer: copy buttons, a scrolling box, and cards when the chat is narrow. */
export function MarkdownTable({ node: _node, children, ...attributes }: TableProps) {
  const box = useRef<HTMLDivElement>(null);
  const narrow = useNarrow(box);
  const { copied, copy } = useClipboardCopy<"md" | "csv">(COPIED_MS);
  const table = useMemo(() => readTable(children as ReactNode), [children]);
  const { headers, rows } = table;
  const toolbar = headers.length > 0 && rows.length > 0;
  const cards = narrow && rows.length > 0 && headers.length > 2;
  const long = rows.length > LONG_TABLE_ROWS;

  return (
    <div ref={box} className="not-prose my-2" data-testid="markdown-table">
      {toolbar && (
        <div className="mb-1 flex justify-end gap-1">
          <button type="button" className={TOOL_BUTTON} onClick={() => void copy(tableToMarkdown(table), "md")}>
            {copied === "md" ? COPIED : COPY_MARKDOWN}
          </button>
          <button type="button" className={TOOL_BUTTON} onClick={() => void copy(tableToCsv(table), "csv")}>
            {copied === "csv" ? COPIED : COPY_CSV}
          </button>
        </div>
      )}
      {cards ? (
        <Cards headers={headers} rows={rows} />
      ) : (
        <div className={`overflow-auto ${long ? "max-h-[380px]" : ""}`} data-testid="table-scroller">
          <table {...attributes} className={long ? `${TABLE_CLASS} ${STICKY_HEADER}` : TABLE_CLASS}>
            {children}
          </table>
        </div>
      )}
    </div>
  );
}
