import { field, optionalText } from "../api/readRecord";
import type { AttachmentRef, UploadTicket } from "../api/types";
import { openExternalOrThrow } from "../desktop/commands";
import { GatewayClient } from "../gateway/client";
import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { pathSegment } from "../api/pathSegment";

/** A file the user picked or dropped, ready to go to the gateway's file store. */
export interface FileToUpload {
  name: string;
  /** Content type; may be empty. */
  type: string;
  size: number;
  bytes: Blob | ArrayBuffer | Uint8Array;
}

const DEFAULT_CONTENT_TYPE = "application/octet-stream";
export const NO_DOWNLOAD_LINK_TEXT = "the gateway answered without a download link";
export const NO_UPLOAD_TICKET_TEXT = "the gateway answered without an upload address";
const uploadFailedText = (status: number) => "upload failed (" + status + ")";

function readTicket(raw: unknown): UploadTicket {
  const file_id = optionalText(field(raw, "file_id"));
  const upload_url = optionalText(field(raw, "upload_url"));
  if (file_id === null || upload_url === null) throw new Error(NO_UPLOAD_TICKET_TEXT);
  return { file_id, upload_url };
}

/**
 * Registers the file, puts its bytes to the presigned address and confirms the upload. A failure after
 * registering leaves the file registered but incomplete at the gateway; nothing is retried.
 */
export async function uploadFile(file: FileToUpload): Promise<AttachmentRef> {
  const contentType = file.type || DEFAULT_CONTENT_TYPE;
  const ticket = readTicket(
    await GatewayClient.request("/v1/files", "POST", {
      filename: file.name,
      content_type: contentType,
      size: file.size,
    }),
  );
  // The presigned address is not the gateway: no token and no client headers go with the bytes.
  const put = await fetch(ticket.upload_url, {
    method: "PUT",
    headers: { "Content-Type": contentType },
    body: file.bytes as BodyInit,
  });
  if (!put.ok) throw new Error(uploadFailedText(put.status));
  await GatewayClient.request(`/v1/files/${pathSegment(ticket.file_id)}/complete`, "POST");
  return { file_id: ticket.file_id, filename: file.name, content_type: contentType, size: file.size };
}

/**
 * Opens the file's short-lived download link in the system browser. A link the system refuses to open
 * rejects like a failed request, so the user learns the file did not come.
 */
export async function downloadFile(fileId: string): Promise<void> {
  const link = optionalText(
    field(await GatewayClient.get(`/v1/files/${pathSegment(fileId)}/download`), "download_url"),
  );
  if (link === null) throw new Error(NO_DOWNLOAD_LINK_TEXT);
  await openExternalOrThrow(link);
}

const DOWNLOAD_PATH = /^\/v1\/files\/([0-9a-fA-F-]{36})\/download$/;

/** The file id of a link to the gateway's download path, else null. */
export function gatewayFileId(url: string): string | null {
  const origin = stripTrailingSlash(readDaemonConfig().gatewayUrl ?? "");
  if (!origin || !url.startsWith(origin)) return null;
  return DOWNLOAD_PATH.exec(url.slice(origin.length))?.[1] ?? null;
}
