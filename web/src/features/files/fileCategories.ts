import type { FileRecord } from "../../lib/api/types";

/** The groups of the "By type" view, in the order they are shown. */
const FILE_CATEGORIES = ["Documents", "Spreadsheets", "Images", "Data", "Archives", "Media", "Other"] as const;

export type FileCategory = (typeof FILE_CATEGORIES)[number];

const BY_EXTENSION: Readonly<Record<string, FileCategory>> = {
  pdf: "Documents",
  doc: "Documents",
  docx: "Documents",
  odt: "Documents",
  rtf: "Documents",
  txt: "Documents",
  md: "Documents",
  xls: "Spreadsheets",
  xlsx: "Spreadsheets",
  ods: "Spreadsheets",
  csv: "Spreadsheets",
  png: "Images",
  jpg: "Images",
  jpeg: "Images",
  gif: "Images",
  webp: "Images",
  svg: "Images",
  json: "Data",
  xml: "Data",
  yaml: "Data",
  yml: "Data",
  sql: "Data",
  db: "Data",
  zip: "Archives",
  tar: "Archives",
  gz: "Archives",
  tgz: "Archives",
  "7z": "Archives",
};

/** The text after the last ".", lower-cased; empty without a ".". */
function extensionOf(filename: string): string {
  const dot = filename.lastIndexOf(".");
  return dot < 0 ? "" : filename.slice(dot + 1).toLowerCase();
}

function byContentType(contentType: string): FileCategory {
  const type = contentType.toLowerCase();
  if (type.startsWith("image/")) return "Images";
  if (type.startsWith("audio/") || type.startsWith("video/")) return "Media";
  if (type.startsWith("text/")) return "Documents";
  if (type.includes("spreadsheet") || type.includes("excel")) return "Spreadsheets";
  if (type.includes("zip") || type.includes("tar")) return "Archives";
  if (type.includes("json") || type.includes("xml")) return "Data";
  if (type.includes("pdf") || type.includes("word") || type.includes("document")) return "Documents";
  return "Other";
}

/** A file's group: by its name's extension when known, else by its content type. */
export function categoryOf(file: Pick<FileRecord, "filename" | "content_type">): FileCategory {
  const extension = extensionOf(file.filename);
  return Object.hasOwn(BY_EXTENSION, extension) ? BY_EXTENSION[extension] : byContentType(file.content_type);
}

/** The files grouped by category, in category order, leaving out empty groups; each keeps the list's order. */
export function groupByCategory(files: readonly FileRecord[]): { category: FileCategory; files: FileRecord[] }[] {
  const groups = new Map<FileCategory, FileRecord[]>();
  for (const file of files) {
    const category = categoryOf(file);
    groups.set(category, [...(groups.get(category) ?? []), file]);
  }
  return FILE_CATEGORIES.filter((c) => groups.has(c)).map((category) => ({ category, files: groups.get(category)! }));
}
