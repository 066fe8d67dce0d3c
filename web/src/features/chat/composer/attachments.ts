// How files travel with a message: as paths written into the text for a local agent, as uploads for a
// remote one.

const CONTENT_TYPES: Readonly<Record<string, string>> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  svg: "image/svg+xml",
  pdf: "application/pdf",
  txt: "text/plain",
  md: "text/markdown",
  csv: "text/csv",
  json: "application/json",
  html: "text/html",
  zip: "application/zip",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
};

export const FALLBACK_CONTENT_TYPE = "application/octet-stream";

/** By the text after the last "." (lower-cased); a name without "." is looked up whole. */
export function contentTypeFor(filename: string): string {
  const ext = filename.slice(filename.lastIndexOf(".") + 1).toLowerCase();
  return Object.hasOwn(CONTENT_TYPES, ext) ? CONTENT_TYPES[ext] : FALLBACK_CONTENT_TYPE;
}

/** The text after the last slash or backslash; the whole path when that is empty. */
export function baseName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name || path;
}

/** The message a local agent receives: the text, then a list of the attached paths for its file tools. */
export function buildLocalMessage(text: string, paths: readonly string[]): string {
  const trimmed = text.trim();
  if (paths.length === 0) return trimmed;
  const block = [
    `Attached file${paths.length > 1 ? "s" : ""} (read with your file tools as needed):`,
    ...paths.map((p) => `- ${p}`),
  ].join("\n");
  return trimmed ? `${trimmed}\n\n${block}` : block;
}

export function newLocalId(): string {
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}
