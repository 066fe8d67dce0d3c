import {
  cloneElement,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentPropsWithoutRef,
  type ReactElement,
  type ReactNode,
  type RefObject,
} from "react";
import type { ExtraProps } from "react-markdown";
import { useClipboardCopy } from "../../../components/useClipboardCopy";
import { useRowWindow, WINDOWED_FROM_ROWS } from "./rowWindow";
import { headerCount, readTable, tableRows, tableToCsv, tableToMarkdown, type TableCells } from "./tableExport";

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

const CELLS_CLASS =
  "w-full border-collapse text-[12px] " +
  "[&_th]:border [&_th]:border-line [&_th]:bg-surface-hover [&_th]:px-2 [&_th]:py-1 [&_th]:text-left " +
  "[&_th]:font-semibold [&_th]:whitespace-nowrap [&_th]:text-fg " +
  "[&_td]:border [&_td]:border-line [&_td]:px-2 [&_td]:py-1 [&_td]:align-top [&_td]:text-fg";
const TABLE_CLASS = CELLS_CLASS + " [&_tbody_tr:nth-child(even)]:bg-surface-hover/40";
// A table drawn in part tints its rows by their place in the whole table; its columns keep the widths the
// first rows gave them, and a cell breaks a word too long for its column.
const WINDOWED_CLASS = CELLS_CLASS + " [&_td]:wrap-anywhere";
const EVEN_ROW = "bg-surface-hover/40";

// Sticky cells lose their collapsed border while they scroll, so the lower edge is drawn as a shadow.
const STICKY_HEADER = "[&_th]:sticky [&_th]:top-0 [&_th]:z-[1] [&_th]:shadow-[inset_0_-1px_0_#3e3e42]";

/** Empty space standing in for rows that are not drawn. */
function Gap({ px }: { px: number }) {
  return px > 0 ? <div aria-hidden="true" style={{ height: px }} /> : null;
}

function Card({ headers, row }: { headers: ReactNode[]; row: ReactNode[] }) {
  return (
    <div className="rounded border border-line bg-surface-hover px-2.5 py-2" data-testid="table-card">
      <div className="text-[13px] font-semibold break-words text-fg">{row[0]}</div>
      {row.slice(1).map((cell, c) => (
        <div key={c} className="mt-1 flex gap-2 text-[12px]">
          <span className="min-w-[68px] shrink-0 text-fg-muted">{headers[c + 1]}</span>
          <span className="min-w-0 break-words text-fg">{cell}</span>
        </div>
      ))}
    </div>
  );
}

/** One card per data row; thousands of them scroll in a box of their own, drawn near its view only. */
function Cards({ headers, rows }: TableCells) {
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const shown = useRowWindow(rows.length, box, list);
  return (
    <div
      ref={box}
      onScroll={shown.onScroll}
      className={rows.length > WINDOWED_FROM_ROWS ? "max-h-[380px] overflow-auto" : undefined}
      data-testid="table-cards"
    >
      <Gap px={shown.before} />
      <div ref={list} className="flex flex-col gap-1.5">
        {rows.slice(shown.first, shown.last).map((row, i) => (
          <Card key={shown.first + i} headers={headers} row={row} />
        ))}
      </div>
      <Gap px={shown.after} />
    </div>
  );
}

/** A spacer row of the table's width for rows that are not drawn. */
function GapRow({ px, columns }: { px: number; columns: number }) {
  if (px <= 0) return null;
  return (
    <tr aria-hidden="true">
      <td colSpan={columns} style={{ height: px, padding: 0, border: 0 }} />
    </tr>
  );
}

/**
 * The body of a table too long to draw whole: the rows near the box's view, each tinted by its place in
 * the whole table, between spacers. Its columns keep the widths the first rows gave them.
 */
function WindowedTable({
  attributes,
  header,
  body,
  columns,
  scroller,
}: {
  attributes: Omit<TableProps, "node" | "children">;
  header: ReactElement[];
  body: ReactElement[];
  columns: number;
  scroller: RefObject<HTMLDivElement | null>;
}) {
  const table = useRef<HTMLTableElement>(null);
  const rows = useRef<HTMLTableSectionElement>(null);
  const [widths, setWidths] = useState<number[] | null>(null);
  const measureColumns = useCallback(() => {
    const cells = [...(table.current?.querySelectorAll("thead th") ?? [])];
    const measured = cells.map((cell) => cell.getBoundingClientRect().width);
    if (measured.length > 0 && measured.every((w) => w > 0)) setWidths(measured);
  }, []);
  const shown = useRowWindow(body.length, scroller, rows, measureColumns);
  useEffect(() => {
    const el = scroller.current;
    if (!el || !shown.onScroll) return;
    el.addEventListener("scroll", shown.onScroll, { passive: true });
    return () => el.removeEventListener("scroll", shown.onScroll!);
  }, [scroller, shown.onScroll]);
  return (
    <table
      {...attributes}
      ref={table}
      className={`${WINDOWED_CLASS} ${STICKY_HEADER}`}
      style={widths ? { tableLayout: "fixed" } : undefined}
    >
      {widths && (
        <colgroup>
          {widths.map((w, i) => (
            <col key={i} style={{ width: w }} />
          ))}
        </colgroup>
      )}
      <thead>{header}</thead>
      <tbody ref={rows}>
        <GapRow px={shown.before} columns={columns} />
        {body
          .slice(shown.first, shown.last)
          .map((row, i) =>
            (shown.first + i) % 2 === 1
              ? cloneElement(row as ReactElement<{ className?: string }>, { className: EVEN_ROW })
              : row,
          )}
        <GapRow px={shown.after} columns={columns} />
      </tbody>
    </table>
  );
}

/** A table of an agent's answer: copy buttons, a scrolling box, and cards when the chat is narrow. */
export function MarkdownTable({ node: _node, children, ...attributes }: TableProps) {
  const box = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const narrow = useNarrow(box);
  const { copied, copy } = useClipboardCopy<"md" | "csv">(COPIED_MS);
  const rows = useMemo(() => tableRows(children as ReactNode), [children]);
  const headers = headerCount(rows);
  const dataRows = rows.body.length;
  const toolbar = headers > 0 && dataRows > 0;
  const cards = narrow && dataRows > 0 && headers > 2;
  const long = dataRows > LONG_TABLE_ROWS;
  // The cells are read for copying only when asked, and for cards only when they are shown.
  const cells = () => readTable(children as ReactNode);
  const cardCells = useMemo(() => (cards ? readTable(children as ReactNode) : null), [cards, children]);

  return (
    <div ref={box} className="not-prose my-2" data-testid="markdown-table">
      {toolbar && (
        <div className="mb-1 flex justify-end gap-1">
          <button type="button" className={TOOL_BUTTON} onClick={() => void copy(tableToMarkdown(cells()), "md")}>
            {copied === "md" ? COPIED : COPY_MARKDOWN}
          </button>
          <button type="button" className={TOOL_BUTTON} onClick={() => void copy(tableToCsv(cells()), "csv")}>
            {copied === "csv" ? COPIED : COPY_CSV}
          </button>
        </div>
      )}
      {cardCells ? (
        <Cards headers={cardCells.headers} rows={cardCells.rows} />
      ) : (
        <div ref={scroller} className={`overflow-auto ${long ? "max-h-[380px]" : ""}`} data-testid="table-scroller">
          {dataRows > WINDOWED_FROM_ROWS ? (
            <WindowedTable
              attributes={attributes}
              header={rows.header}
              body={rows.body}
              columns={Math.max(headers, 1)}
              scroller={scroller}
            />
          ) : (
            <table {...attributes} className={long ? `${TABLE_CLASS} ${STICKY_HEADER}` : TABLE_CLASS}>
              {children}
            </table>
          )}
        </div>
      )}
    </div>
  );
}
