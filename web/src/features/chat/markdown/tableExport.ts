import { Children, isValidElement, type ReactElement, type ReactNode } from "react";

// A table of an agent's answer as the renderer drew it, read back into header and data cells so that it
// can be copied as Markdown or CSV, or laid out as cards. A cell is its rendered content: links and
// emphasis in it keep working in the cards.

export interface TableCells {
  headers: ReactNode[];
  rows: ReactNode[][];
}

type WithChildren = ReactElement<{ children?: ReactNode }>;

const isElement = (node: ReactNode): node is WithChildren => isValidElement(node);

/** A table's rendered rows: those whose first cell is a header cell, and the data rows, in order. */
export interface TableRows {
  header: ReactElement[];
  body: ReactElement[];
}

const cellsOf = (row: WithChildren) =>
  Children.toArray(row.props.children).filter(
    (c): c is WithChildren => isElement(c) && (c.type === "th" || c.type === "td"),
  );

function walk(node: ReactNode, rows: TableRows): void {
  for (const child of Children.toArray(node)) {
    if (!isElement(child)) continue;
    if (child.type !== "tr") walk(child.props.children, rows);
    else {
      const cells = cellsOf(child);
      if (cells.length > 0) (cells[0].type === "th" ? rows.header : rows.body).push(child);
    }
  }
}

/** The rows of a table's rendered content, rows without cells left out. */
export function tableRows(content: ReactNode): TableRows {
  const rows: TableRows = { header: [], body: [] };
  walk(content, rows);
  return rows;
}

/** The header cells and data rows of a table's rendered content, in order. */
export function readTable(content: ReactNode): TableCells {
  const { header, body } = tableRows(content);
  const contentOf = (row: ReactElement) => cellsOf(row as WithChildren).map((c) => c.props.children);
  return { headers: header.flatMap(contentOf), rows: body.map(contentOf) };
}

/** How many cells a table's header has. */
export const headerCount = ({ header }: TableRows) =>
  header.reduce((n, row) => n + cellsOf(row as WithChildren).length, 0);

/** The plain text of rendered content: emphasis, code and links give their text. */
export function cellText(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === "boolean") return "";
  if (typeof node === "string" || typeof node === "number" || typeof node === "bigint") return String(node);
  if (Array.isArray(node)) return node.map(cellText).join("");
  if (isElement(node)) return cellText(node.props.children);
  return "";
}

const markdownCell = (node: ReactNode) => cellText(node).replace(/\|/g, "\\|").replace(/\s+/g, " ").trim();

function markdownLine(texts: string[], columns: number): string {
  const cells = Array.from({ length: columns }, (_, i) => texts[i] ?? "");
  return `| ${cells.join(" | ")} |`;
}

/**
 * The table as GFM Markdown. Every line has as many cells as the widest row, and the delimiter row has a
 * "---" for each of them: a delimiter row shorter than the header would not be read as a table at all.
 */
export function tableToMarkdown({ headers, rows }: TableCells): string {
  const columns = Math.max(headers.length, ...rows.map((r) => r.length));
  return [
    markdownLine(headers.map(markdownCell), columns),
    markdownLine(Array<string>(columns).fill("---"), columns),
    ...rows.map((row) => markdownLine(row.map(markdownCell), columns)),
  ].join("\n");
}

function csvField(node: ReactNode): string {
  const text = cellText(node).trim();
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The table as CSV: the header line, then each row as it is; lines end with CR LF, the last without. */
export function tableToCsv({ headers, rows }: TableCells): string {
  return [headers, ...rows].map((line) => line.map(csvField).join(",")).join("\r\n");
}
