import type { AttachmentRef } from "../api/types";
import {
  DEFAULT_RUNTIME,
  type AgentRuntime,
  type ApprovalStatus,
  type AttachmentPart,
  type ChatMessage,
  type MessagePart,
  type SuggestionStatus,
  type ToolCallPart,
} from "./runtimeTypes";

// Pure changes of one agent's runtime record. Each returns the record itself when nothing changed, and
// otherwise copies only the changed path (runtime, message list, message, part list, part), so untouched
// records keep their identity. The run driver and its reducer are built from these.

export function setField<K extends keyof AgentRuntime>(rt: AgentRuntime, key: K, value: AgentRuntime[K]): AgentRuntime {
  return rt[key] === value ? rt : { ...rt, [key]: value };
}

/** Maps a list, returning the same list when no element changed. */
function mapShared<T>(list: T[], change: (item: T) => T): T[] {
  let out: T[] | null = null;
  for (let i = 0; i < list.length; i++) {
    const next = change(list[i]);
    if (next !== list[i]) {
      out ??= list.slice();
      out[i] = next;
    }
  }
  return out ?? list;
}

/** The newest agent message of the run; the others stay as they are. */
function withRunMessage(rt: AgentRuntime, runId: string, change: (msg: ChatMessage) => ChatMessage): AgentRuntime {
  for (let i = rt.messages.length - 1; i >= 0; i--) {
    const msg = rt.messages[i];
    if (msg.role !== "agent" || msg.runId !== runId) continue;
    const next = change(msg);
    if (next === msg) return rt;
    const messages = rt.messages.slice();
    messages[i] = next;
    return { ...rt, messages };
  }
  return rt;
}

function withParts(msg: ChatMessage, parts: MessagePart[]): ChatMessage {
  return parts === msg.parts ? msg : { ...msg, parts };
}

function appendPart(msg: ChatMessage, part: MessagePart): ChatMessage {
  return { ...msg, parts: [...msg.parts, part] };
}

function replaceLastPart(msg: ChatMessage, part: MessagePart): ChatMessage {
  const parts = msg.parts.slice();
  parts[parts.length - 1] = part;
  return { ...msg, parts };
}

/** Changes matching parts in every message of the agent (answers may target older runs). */
function withEveryPart(rt: AgentRuntime, change: (part: MessagePart) => MessagePart): AgentRuntime {
  const messages = mapShared(rt.messages, (msg) => withParts(msg, mapShared(msg.parts, change)));
  return messages === rt.messages ? rt : { ...rt, messages };
}

function closeThinking(part: MessagePart, now: number): MessagePart {
  return part.type === "thinking" && !part.done ? { ...part, done: true, duration: now - part.startedAt } : part;
}

function appendMessage(rt: AgentRuntime, msg: ChatMessage): AgentRuntime {
  return { ...rt, messages: [...rt.messages, msg] };
}

/** The chat emptied; the session, the connection's status and a run's state stay. */
export function clearMessages(rt: AgentRuntime): AgentRuntime {
  return rt.messages.length === 0 ? rt : { ...rt, messages: [] };
}

/** A fresh conversation under the given session id: no messages, no run, no usage; the status stays. */
export function startConversation(rt: AgentRuntime, sessionId: string): AgentRuntime {
  return { ...DEFAULT_RUNTIME, status: rt.status, sessionId };
}

// ---- messages ------------------------------------------------------------------------------------------

export function addUserMessage(
  rt: AgentRuntime,
  id: string,
  text: string,
  attachments: readonly AttachmentRef[],
  now: number,
): AgentRuntime {
  const parts: MessagePart[] = attachments.map((a): AttachmentPart => ({
    type: "attachment",
    fileId: a.file_id,
    filename: a.filename,
    contentType: a.content_type,
    size: a.size,
  }));
  parts.push({ type: "text", content: text });
  return appendMessage(rt, { id, role: "user", parts, timestamp: new Date(now) });
}

export function addSystemMessage(rt: AgentRuntime, id: string, text: string, now: number): AgentRuntime {
  return appendMessage(rt, { id, role: "system", parts: [{ type: "text", content: text }], timestamp: new Date(now) });
}

/** A system message's text replaced, in its place; no change when there is no such message. */
export function replaceSystemText(rt: AgentRuntime, id: string, text: string): AgentRuntime {
  const messages = mapShared(rt.messages, (msg) =>
    msg.id === id && msg.role === "system" ? withParts(msg, [{ type: "text", content: text }]) : msg,
  );
  return messages === rt.messages ? rt : { ...rt, messages };
}

/** The message with that id taken out; no change when there is none. */
export function removeMessage(rt: AgentRuntime, id: string): AgentRuntime {
  const messages = rt.messages.filter((msg) => msg.id !== id);
  return messages.length === rt.messages.length ? rt : { ...rt, messages };
}

export function addAgentMessage(rt: AgentRuntime, id: string, runId: string, now: number): AgentRuntime {
  return appendMessage(rt, { id, role: "agent", runId, parts: [], timestamp: new Date(now) });
}

/** Whether an agent message carries the run id. */
export function hasRunMessage(rt: AgentRuntime, runId: string): boolean {
  for (let i = rt.messages.length - 1; i >= 0; i--) {
    if (rt.messages[i].role === "agent" && rt.messages[i].runId === runId) return true;
  }
  return false;
}

/** The run of the newest agent message: the run in progress, or the one that ended last. */
export function latestRunId(rt: AgentRuntime): string | null {
  for (let i = rt.messages.length - 1; i >= 0; i--) {
    const msg = rt.messages[i];
    if (msg.role === "agent" && msg.runId !== undefined) return msg.runId;
  }
  return null;
}

// ---- run-addressed parts ----------------------------------------------------------------------------------

export function appendTextDelta(rt: AgentRuntime, runId: string, delta: string): AgentRuntime {
  return withRunMessage(rt, runId, (msg) => {
    const last = msg.parts[msg.parts.length - 1];
    return last?.type === "text"
      ? replaceLastPart(msg, { ...last, content: last.content + delta })
      : appendPart(msg, { type: "text", content: delta });
  });
}

export function appendThinkingDelta(rt: AgentRuntime, runId: string, delta: string, now: number): AgentRuntime {
  return withRunMessage(rt, runId, (msg) => {
    const last = msg.parts[msg.parts.length - 1];
    return last?.type === "thinking" && !last.done
      ? replaceLastPart(msg, { ...last, content: last.content + delta })
      : appendPart(msg, { type: "thinking", content: delta, done: false, startedAt: now });
  });
}

export function finalizeThinking(rt: AgentRuntime, runId: string, now: number): AgentRuntime {
  return withRunMessage(rt, runId, (msg) =>
    withParts(
      msg,
      mapShared(msg.parts, (p) => closeThinking(p, now)),
    ),
  );
}

export function addToolCall(
  rt: AgentRuntime,
  runId: string,
  toolName: string,
  callId: string,
  args: string | undefined,
  now: number,
): AgentRuntime {
  return withRunMessage(rt, runId, (msg) => {
    const part: ToolCallPart = { type: "tool_call", toolName, callId, done: false, startedAt: now };
    if (args !== undefined) part.arguments = args;
    return appendPart(msg, part);
  });
}

export function setToolResult(
  rt: AgentRuntime,
  runId: string,
  callId: string,
  result: string,
  now: number,
): AgentRuntime {
  return withRunMessage(rt, runId, (msg) =>
    withParts(
      msg,
      mapShared(msg.parts, (p) =>
        p.type === "tool_call" && p.callId === callId ? { ...p, result, done: true, duration: now - p.startedAt } : p,
      ),
    ),
  );
}

/** Closes open thinking parts and running tool calls of a run that has ended, so no spinner is left. */
export function closeOpenParts(rt: AgentRuntime, runId: string, now: number): AgentRuntime {
  return withRunMessage(rt, runId, (msg) =>
    withParts(
      msg,
      mapShared(msg.parts, (p) =>
        p.type === "tool_call" && !p.done ? { ...p, done: true, duration: now - p.startedAt } : closeThinking(p, now),
      ),
    ),
  );
}

/** Puts the final text in place of the last text part (or after the parts); an empty text changes nothing. */
export function finalizeAgentMessage(
  rt: AgentRuntime,
  runId: string,
  finalText: string | null | undefined,
): AgentRuntime {
  if (!finalText) return rt;
  return withRunMessage(rt, runId, (msg) => {
    for (let i = msg.parts.length - 1; i >= 0; i--) {
      if (msg.parts[i].type !== "text") continue;
      const parts = msg.parts.slice();
      parts[i] = { type: "text", content: finalText };
      return { ...msg, parts };
    }
    return appendPart(msg, { type: "text", content: finalText });
  });
}

export function addShellApproval(
  rt: AgentRuntime,
  runId: string,
  approvalId: string,
  command: string,
  message: string,
): AgentRuntime {
  return withRunMessage(rt, runId, (msg) =>
    appendPart(msg, { type: "shell_approval", approvalId, command, message, status: "pending" }),
  );
}

export function addFsApproval(
  rt: AgentRuntime,
  runId: string,
  approvalId: string,
  operation: string,
  path: string,
  message: string,
): AgentRuntime {
  return withRunMessage(rt, runId, (msg) =>
    appendPart(msg, { type: "fs_approval", approvalId, operation, path, message, status: "pending" }),
  );
}

export function addSkillSuggestion(
  rt: AgentRuntime,
  runId: string,
  suggestionId: string,
  name: string,
  description: string,
  instructions: string,
): AgentRuntime {
  return withRunMessage(rt, runId, (msg) =>
    appendPart(msg, { type: "skill_suggestion", suggestionId, name, description, instructions, status: "pending" }),
  );
}

// ---- answers, in every message --------------------------------------------------------------------------

export function resolveShellApproval(rt: AgentRuntime, approvalId: string, status: ApprovalStatus): AgentRuntime {
  return withEveryPart(rt, (p) =>
    p.type === "shell_approval" && p.approvalId === approvalId && p.status !== status ? { ...p, status } : p,
  );
}

export function resolveFsApproval(rt: AgentRuntime, approvalId: string, status: ApprovalStatus): AgentRuntime {
  return withEveryPart(rt, (p) =>
    p.type === "fs_approval" && p.approvalId === approvalId && p.status !== status ? { ...p, status } : p,
  );
}

export function resolveSkillSuggestion(rt: AgentRuntime, suggestionId: string, status: SuggestionStatus): AgentRuntime {
  return withEveryPart(rt, (p) =>
    p.type === "skill_suggestion" && p.suggestionId === suggestionId && p.status !== status ? { ...p, status } : p,
  );
}
