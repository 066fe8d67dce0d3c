import type { AttachmentRef, UploadTicket } from "../api/types";
import { openExternalOrThrow } from "../desktop/commands";
import { GatewayClient } from "../gateway/client";
import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";

/** A file the user picked or dropped, ready to go to the gateway's file store. */
export interface FileToUpload {
  name: string;
  /** Content type; may be empty. */
  type: string;
  size: number;
  bytes: Blob | ArrayBuffer | Uint8Array;
}

export const DEFAULT_CONTENT_TYPE = "application/octet-stream";
export const NO_DOWNLOAD_LINK_TEXT = "the gateway answered without a download link";
export const uploadFailedText = (status: number) => "upload failed (" + status + ")";

/**
 * Registers the file, puts its bytes to the presigned address and confirms the upload. A failure after
 * registering leaves the file registered but incomplete at the gateway; nothing is retried.
 */
export async function uploadFile(file: FileToUpload): Promise<AttachmentRef> {
  const contentType = file.type || DEFAULT_CONTENT_TYPE;
  const ticket = await GatewayClient.request<UploadTicket>("/v1/files", "POST", {
    filename: file.name,
    content_type: contentType,
    size: file.size,
  });
  // The presigned address is not the gateway: no token and no client headers go with the bytes.
  const put = await fetch(ticket.upload_url, {
    method: "PUT",
    headers: { "Content-Type": contentType },
    body: file.bytes as BodyInit,
  });
  if (!put.ok) throw new Error(uploadFailedText(put.status));
  await GatewayClient.request(`/v1/files/${ticket.file_id}/complete`, "POST");
  return { file_id: ticket.file_id, filename: file.name, content_type: contentType, size: file.size };
}

/**
 * Opens the file's short-lived download link in the system browser. A link the system refuses to open
 * rejects like a failed request, so the user learns the file did not come.
 */
export async function downloadFile(fileId: string): Promise<void> {
  const answer = await GatewayClient.get<{ download_url?: unknown } | null>(
    `/v1/files/${encodeURIComponent(fileId)}/download`,
  );
  const link = answer?.download_url;
  if (typeof link !== "string" || link === "") throw new Error(NO_DOWNLOAD_LINK_TEXT);
  await openExternalOrThrow(link);
}

const DOWNLOAD_PATH = /^\/v1\/files\/([0-9a-fA-F-]{36})\/download$/;

/** The file id of a link to the gateway's download path, else null. */
export function gatewayFileId(url: string): string | null {
  const origin = stripTrailingSlash(readDaemonConfig().gatewayUrl ?? "");
  if (!origin || !url.startsWith(origin)) return null;
  return DOWNLOAD_PATH.exec(url.slice(origin.length))?.[1] ?? null;
}
