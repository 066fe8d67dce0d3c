import { GatewayClient } from "../gateway/client";
import { count, field, readList, text, type RawRecord } from "./readRecord";
import type { FileRecord } from "./types";
import { pathSegment } from "./pathSegment";

/** More than any account keeps within a file's 30 days; the rest would only slow the page. */
const MAX_FILES = 2000;

/** A file; without an id nothing could act on it. */
function readFile(r: RawRecord): FileRecord | null {
  const file_id = text(r.file_id);
  if (file_id === "") return null;
  return {
    file_id,
    filename: text(r.filename),
    content_type: text(r.content_type),
    size: count(r.size) ?? 0,
    created_by: text(r.created_by),
    created_at: text(r.created_at),
    expires_at: text(r.expires_at),
  };
}

/** Files shared between the user and agents. Upload and download go through the file-transfer module. */
export const filesApi = {
  async list(): Promise<FileRecord[]> {
    return readList(field(await GatewayClient.get("/v1/files"), "files"), "files", readFile, MAX_FILES);
  },

  async remove(fileId: string): Promise<void> {
    await GatewayClient.request(`/v1/files/${pathSegment(fileId)}`, "DELETE");
  },
};
