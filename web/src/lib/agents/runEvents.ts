import { argumentsText, count, text, toolOutputText } from "./eventFields";

// The agent events the chat acts on, read once at the transport edge: the daemon's frames and the
// gateway's chat stream become this union, so the run reducer reads fields instead of checking shapes.
// A field of the wrong type counts as absent; an event of an unknown type is dropped here.

/** Events of a chat run; `run` is the run they belong to, "" when they name none. */
export type RunEvent =
  | { type: "thinking_delta"; run: string; delta: string }
  | { type: "thinking_done"; run: string }
  | { type: "text_delta"; run: string; delta: string }
  | { type: "tool_start"; run: string; toolName: string; callId: string; arguments?: string }
  | { type: "tool_result"; run: string; callId: string; output: string }
  /** `contextWindow` is absent when the sender's window is not taken (the gateway's). */
  | {
      type: "token_usage";
      run: string;
      promptTokens: number;
      completionTokens: number;
      totalTokens: number;
      contextWindow?: number;
    }
  | { type: "done"; run: string; outputText: string }
  | { type: "error"; run: string; message: string }
  // Only a local daemon sends these.
  | { type: "authenticated" }
  | { type: "unauthorized" }
  | { type: "shell_approval_request"; run: string; approvalId: string; command: string; message: string }
  | {
      type: "fs_approval_request";
      run: string;
      approvalId: string;
      operation: string;
      path: string;
      message: string;
    }
  | {
      type: "skill_suggestion";
      run: string;
      suggestionId: string;
      name: string;
      description: string;
      instructions: string;
    };

/** What else a daemon's socket carries: the browser extension's pairing, which is not a chat event. */
type PairingEvent =
  | { type: "ext_pairing_request"; pairingId: string; browser?: string; version?: string }
  | { type: "ext_pairing_cancel"; pairingId: string };

export type DaemonEvent = RunEvent | PairingEvent;

type Fields = Readonly<Record<string, unknown>>;

const optionalText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

function tokenUsage(e: Fields, run: string, contextWindow: number | undefined): RunEvent {
  const counts = {
    promptTokens: count(e.prompt_tokens),
    completionTokens: count(e.completion_tokens),
    totalTokens: count(e.total_tokens),
  };
  return contextWindow === undefined
    ? { type: "token_usage", run, ...counts }
    : { type: "token_usage", run, ...counts, contextWindow };
}

/** The events both senders share; `run` is decided by the caller. */
function readSharedEvent(e: Fields, run: string): RunEvent | null {
  switch (e.type) {
    case "thinking_delta":
      return { type: "thinking_delta", run, delta: text(e.delta) };
    case "thinking_done":
      return { type: "thinking_done", run };
    case "text_delta":
      return { type: "text_delta", run, delta: text(e.delta) };
    case "tool_start": {
      const toolName = text(e.tool_name);
      const args = argumentsText(e.arguments);
      const callId = text(e.call_id) || toolName;
      return args === undefined
        ? { type: "tool_start", run, toolName, callId }
        : { type: "tool_start", run, toolName, callId, arguments: args };
    }
    case "tool_result":
      return {
        type: "tool_result",
        run,
        callId: text(e.call_id) || text(e.tool_name),
        output: toolOutputText(e.output),
      };
    case "token_usage":
      return tokenUsage(e, run, undefined);
    case "done":
      return { type: "done", run, outputText: text(e.output_text) };
    case "error":
      return { type: "error", run, message: text(e.message) };
  }
  return null;
}

function isObject(value: unknown): value is Fields {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** One daemon frame (a JSON text), or null for a malformed frame or one the dashboard does not act on. */
export function readDaemonEvent(frame: unknown): DaemonEvent | null {
  if (typeof frame !== "string") return null;
  let e: unknown;
  try {
    e = JSON.parse(frame);
  } catch {
    return null;
  }
  if (!isObject(e)) return null;
  const run = text(e.run_id);
  switch (e.type) {
    case "ack":
      return e.message === "authenticated" ? { type: "authenticated" } : null;
    case "error":
      // The daemon refuses a token this way; that concerns the connection, not a run.
      return e.code === "unauthorized" ? { type: "unauthorized" } : { type: "error", run, message: text(e.message) };
    case "token_usage":
      // The daemon's context window is the agent's own; the gateway's is not taken.
      return tokenUsage(e, run, typeof e.context_window === "number" ? e.context_window : undefined);
    case "shell_approval_request":
      return {
        type: "shell_approval_request",
        run,
        approvalId: text(e.approval_id),
        command: text(e.command),
        message: text(e.message),
      };
    case "fs_approval_request":
      return {
        type: "fs_approval_request",
        run,
        approvalId: text(e.approval_id),
        operation: text(e.operation),
        path: text(e.path),
        message: text(e.message),
      };
    case "skill_suggestion":
      return {
        type: "skill_suggestion",
        run,
        suggestionId: text(e.suggestion_id),
        name: text(e.name),
        description: text(e.description),
        instructions: text(e.instructions),
      };
    case "ext_pairing_request": {
      const pairingId = text(e.pairing_id);
      if (pairingId === "") return null;
      return {
        type: "ext_pairing_request",
        pairingId,
        browser: optionalText(e.browser),
        version: optionalText(e.version),
      };
    }
    case "ext_pairing_cancel":
      return { type: "ext_pairing_cancel", pairingId: text(e.pairing_id) };
  }
  return readSharedEvent(e, run);
}

/**
 * One event of a remote chat answer. Every event belongs to the request's `run`, whatever run id it
 * carries; the gateway's context window is not taken (the runtime keeps its own).
 */
export function readRemoteEvent(event: unknown, run: string): RunEvent | null {
  return isObject(event) ? readSharedEvent(event, run) : null;
}
