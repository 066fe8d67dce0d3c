import type { AttachmentRef } from "../api/types";
import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { pathSegment } from "../api/pathSegment";

// The remote chat request: one POST per message whose answer is a stream of server-sent events.

/** The main gateway's origin, which the chat requests go to. */
export function remoteChatOrigin(): string {
  return stripTrailingSlash(readDaemonConfig().gatewayUrl ?? "");
}

/** The agent's chat address at the main gateway. */
export function remoteChatUrl(agentId: string): string {
  return remoteChatOrigin() + "/v1/agents/" + pathSegment(agentId) + "/chat";
}

/** The settings copy of the session token, sent unchecked; empty when unset. */
export function remoteChatToken(): string {
  return readDaemonConfig().gatewayJwt ?? "";
}

export function remoteChatHeaders(): Record<string, string> {
  return {
    "content-type": "application/json",
    accept: "text/event-stream",
    Authorization: "Bearer " + remoteChatToken(),
  };
}

/** The JSON body, keys in this order; absent values and an empty attachment list are left out. */
export function remoteChatBody(
  message: string,
  sessionId: string,
  model: string | null,
  attachments: readonly AttachmentRef[] | undefined,
): string {
  const config = readDaemonConfig();
  const body: Record<string, unknown> = { message, session_id: sessionId };
  if (model) body.model_override = model;
  if (config.gatewayJwt) body.gateway_jwt = config.gatewayJwt;
  if (config.gatewayUrl) body.gateway_url = config.gatewayUrl;
  if (attachments && attachments.length > 0) {
    body.attachments = attachments.map(({ file_id, filename, content_type, size }) => ({
      file_id,
      filename,
      content_type,
      size,
    }));
  }
  return JSON.stringify(body);
}

/** The failure line of a refused request: the status and up to 200 characters of the answer's text. */
export function chatRequestFailedText(status: number, bodyText: string): string {
  const head = "chat request failed (" + status + ")";
  return bodyText === "" ? head : head + ": " + Array.from(bodyText).slice(0, 200).join("");
}
