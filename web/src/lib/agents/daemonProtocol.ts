import { readDaemonConfig } from "../settings/daemonConfig";
import { readLocalAgentId } from "../settings/storedKeys";

// The local daemon's WebSocket protocol: every frame the dashboard sends (the daemon's frames are read in
// runEvents.ts). One text frame holds one JSON object; keys go in the order given.

const CLIENT_NAME = "zudodure-dashboard";
const CLIENT_VERSION = "0.1.0";

/** One outgoing frame: keys in the order given, absent (undefined or null) values left out. */
function frame(entries: [string, unknown][]): string {
  const out: Record<string, unknown> = {};
  for (const [key, value] of entries) {
    if (value !== undefined && value !== null) out[key] = value;
  }
  return JSON.stringify(out);
}

export const connectFrame = () =>
  frame([
    ["type", "connect"],
    ["client_name", CLIENT_NAME],
    ["client_version", CLIENT_VERSION],
  ]);

export const authFrame = (token: string) =>
  frame([
    ["type", "auth"],
    ["token", token],
  ]);

/** A chat message or a task run's prompt; task runs go without a model. */
export function chatRequestFrame(sessionId: string, runId: string, message: string, model: string | null): string {
  const config = readDaemonConfig();
  return frame([
    ["type", "chat_request"],
    ["session_id", sessionId],
    ["run_id", runId],
    ["message", message],
    ["model_override", model],
    ["gateway_jwt", config.gatewayJwt || undefined],
    ["gateway_url", config.gatewayUrl || undefined],
    // The device's registered local agent, on every local connection alike.
    ["agent_id", readLocalAgentId()],
  ]);
}

export const cancelFrame = (sessionId: string, runId: string) =>
  frame([
    ["type", "cancel"],
    ["session_id", sessionId],
    ["run_id", runId],
  ]);

export const shellApprovalResponseFrame = (sessionId: string, runId: string, approvalId: string, approved: boolean) =>
  frame([
    ["type", "shell_approval_response"],
    ["session_id", sessionId],
    ["run_id", runId],
    ["approval_id", approvalId],
    ["approved", approved],
  ]);

export const fsApprovalResponseFrame = (
  sessionId: string,
  runId: string,
  approvalId: string,
  approved: boolean,
  remember: boolean,
) =>
  frame([
    ["type", "fs_approval_response"],
    ["session_id", sessionId],
    ["run_id", runId],
    ["approval_id", approvalId],
    ["approved", approved],
    ["remember", remember],
  ]);

export const extPairingResponseFrame = (pairingId: string, approved: boolean) =>
  frame([
    ["type", "ext_pairing_response"],
    ["pairing_id", pairingId],
    ["approved", approved],
  ]);

export const skillSuggestionResponseFrame = (suggestionId: string, accepted: boolean) =>
  frame([
    ["type", "skill_suggestion_response"],
    ["suggestion_id", suggestionId],
    ["accepted", accepted],
  ]);
