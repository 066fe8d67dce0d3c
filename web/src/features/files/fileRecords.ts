import type { FileRecord } from "../../lib/api/types";
import { finite, listOf, text } from "../../lib/api/readRecord";

/** More than any account keeps within a file's 30 days; the rest would only slow the page. */
export const MAX_FILES = 2000;

/** The gateway's file list as the page draws it; files without an id are dropped (nothing could act on them). */
export function toFiles(raw: unknown): FileRecord[] {
  return listOf(raw, MAX_FILES)
    .filter((r) => text(r.file_id) !== "")
    .map((r) => ({
      file_id: text(r.file_id),
      filename: text(r.filename),
      content_type: text(r.content_type),
      size: Math.max(0, finite(r.size) ?? 0),
      created_by: text(r.created_by),
      created_at: text(r.created_at),
      expires_at: text(r.expires_at),
    }));
}
