import { create } from "zustand";
import type { AttachmentRef } from "../api/types";

// The live chat state of every agent this window has connected or opened. Connections write into it as
// events arrive; views read it through selectors. Every operation copies only the changed path (map,
// runtime, message list, message, part list, part) so that untouched records keep their identity and
// subscribers of other agents or unchanged fields see no change.

export type ConnectionStatus = "disconnected" | "connecting" | "connected" | "error";
export type RunPhase = "idle" | "thinking" | "tool" | "responding";
export type ApprovalStatus = "pending" | "approved" | "denied";
export type SuggestionStatus = "pending" | "accepted" | "dismissed";

export interface TokenUsage {
  promptTokens: number;
  completionTokens: number;
  totalTokens: number;
  contextWindow: number;
}

export interface TextPart {
  type: "text";
  content: string;
}
export interface AttachmentPart {
  type: "attachment";
  fileId: string;
  filename: string;
  contentType: string;
  size: number;
}
export interface ThinkingPart {
  type: "thinking";
  content: string;
  done: boolean;
  startedAt: number;
  duration?: number;
}
export interface ToolCallPart {
  type: "tool_call";
  toolName: string;
  callId: string;
  arguments?: string;
  done: boolean;
  startedAt: number;
  result?: string;
  duration?: number;
}
export interface ShellApprovalPart {
  type: "shell_approval";
  approvalId: string;
  command: string;
  message: string;
  status: ApprovalStatus;
}
export interface FsApprovalPart {
  type: "fs_approval";
  approvalId: string;
  operation: string;
  path: string;
  message: string;
  status: ApprovalStatus;
}
export interface SkillSuggestionPart {
  type: "skill_suggestion";
  suggestionId: string;
  name: string;
  description: string;
  instructions: string;
  status: SuggestionStatus;
}
export type MessagePart =
  TextPart | AttachmentPart | ThinkingPart | ToolCallPart | ShellApprovalPart | FsApprovalPart | SkillSuggestionPart;

export interface ChatMessage {
  id: string;
  role: "user" | "agent" | "system";
  /** Agent messages only: the run whose events fill this message. */
  runId?: string;
  parts: MessagePart[];
  timestamp: Date;
}

export interface AgentRuntime {
  status: ConnectionStatus;
  activeRunId: string | null;
  sessionId: string | null;
  runPhase: RunPhase;
  lastTokenAt: number | null;
  tokenUsage: TokenUsage;
  messages: ChatMessage[];
}

export const DEFAULT_CONTEXT_WINDOW = 128000;

/** What a reader sees for an agent without a runtime; one shared record, so selectors stay stable. */
export const DEFAULT_RUNTIME: AgentRuntime = Object.freeze({
  status: "disconnected",
  activeRunId: null,
  sessionId: null,
  runPhase: "idle",
  lastTokenAt: null,
  tokenUsage: Object.freeze({
    promptTokens: 0,
    completionTokens: 0,
    totalTokens: 0,
    contextWindow: DEFAULT_CONTEXT_WINDOW,
  }),
  messages: Object.freeze([]) as unknown as ChatMessage[],
}) as AgentRuntime;

export interface AgentRuntimeActions {
  ensureRuntime(agentId: string): void;
  removeRuntime(agentId: string): void;
  setStatus(agentId: string, status: ConnectionStatus): void;
  setActiveRunId(agentId: string, runId: string | null): void;
  setSessionId(agentId: string, sessionId: string): void;
  setTokenUsage(agentId: string, usage: TokenUsage): void;
  touchLastToken(agentId: string): void;
  setRunPhase(agentId: string, phase: RunPhase): void;
  clearMessages(agentId: string): void;

  addUserMessage(agentId: string, id: string, text: string, attachments?: AttachmentRef[]): void;
  addSystemMessage(agentId: string, id: string, text: string): void;
  addAgentMessage(agentId: string, id: string, runId: string): void;

  appendTextDelta(agentId: string, runId: string, delta: string): void;
  appendThinkingDelta(agentId: string, runId: string, delta: string): void;
  finalizeThinking(agentId: string, runId: string): void;
  addToolCall(agentId: string, runId: string, toolName: string, callId: string, args?: string): void;
  setToolResult(agentId: string, runId: string, callId: string, result: string): void;
  /** Closes open thinking parts and running tool calls of a run that has ended, so no spinner is left. */
  closeOpenParts(agentId: string, runId: string): void;
  finalizeAgentMessage(agentId: string, runId: string, finalText?: string | null): void;
  addShellApproval(agentId: string, runId: string, approvalId: string, command: string, message: string): void;
  addFsApproval(
    agentId: string,
    runId: string,
    approvalId: string,
    operation: string,
    path: string,
    message: string,
  ): void;
  addSkillSuggestion(
    agentId: string,
    runId: string,
    suggestionId: string,
    name: string,
    description: string,
    instructions: string,
  ): void;

  resolveShellApproval(agentId: string, approvalId: string, status: ApprovalStatus): void;
  resolveFsApproval(agentId: string, approvalId: string, status: ApprovalStatus): void;
  resolveSkillSuggestion(agentId: string, suggestionId: string, status: SuggestionStatus): void;
}

export interface AgentRuntimeState extends AgentRuntimeActions {
  runtimes: Record<string, AgentRuntime>;
}

type Runtimes = Record<string, AgentRuntime>;

// ---- structural-sharing helpers -------------------------------------------------------------------

/** Applies `change` to one agent's runtime (the default one when missing); unchanged results are kept. */
function withRuntime(runtimes: Runtimes, agentId: string, change: (rt: AgentRuntime) => AgentRuntime): Runtimes {
  const current = runtimes[agentId];
  const base = current ?? DEFAULT_RUNTIME;
  const next = change(base);
  if (current !== undefined && next === current) return runtimes;
  return { ...runtimes, [agentId]: next === DEFAULT_RUNTIME ? { ...DEFAULT_RUNTIME } : next };
}

function setField<K extends keyof AgentRuntime>(rt: AgentRuntime, key: K, value: AgentRuntime[K]): AgentRuntime {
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

// ---- the store ------------------------------------------------------------------------------------

export const useAgentRuntimeStore = create<AgentRuntimeState>()((set) => {
  const update = (agentId: string, change: (rt: AgentRuntime) => AgentRuntime) =>
    set((s) => {
      const runtimes = withRuntime(s.runtimes, agentId, change);
      return runtimes === s.runtimes ? s : { runtimes };
    });
  const updateRun = (agentId: string, runId: string, change: (msg: ChatMessage) => ChatMessage) =>
    update(agentId, (rt) => withRunMessage(rt, runId, change));

  return {
    runtimes: {},

    ensureRuntime: (agentId) => update(agentId, (rt) => rt),
    removeRuntime: (agentId) =>
      set((s) => {
        if (!(agentId in s.runtimes)) return s;
        const { [agentId]: _removed, ...runtimes } = s.runtimes;
        return { runtimes };
      }),
    setStatus: (agentId, status) => update(agentId, (rt) => setField(rt, "status", status)),
    setActiveRunId: (agentId, runId) => update(agentId, (rt) => setField(rt, "activeRunId", runId)),
    setSessionId: (agentId, sessionId) => update(agentId, (rt) => setField(rt, "sessionId", sessionId)),
    setTokenUsage: (agentId, usage) => update(agentId, (rt) => ({ ...rt, tokenUsage: usage })),
    touchLastToken: (agentId) => update(agentId, (rt) => setField(rt, "lastTokenAt", Date.now())),
    setRunPhase: (agentId, phase) => update(agentId, (rt) => setField(rt, "runPhase", phase)),
    clearMessages: (agentId) => update(agentId, (rt) => (rt.messages.length === 0 ? rt : { ...rt, messages: [] })),

    addUserMessage: (agentId, id, text, attachments = []) =>
      update(agentId, (rt) =>
        appendMessage(rt, {
          id,
          role: "user",
          parts: [
            ...attachments.map((a): AttachmentPart => ({
              type: "attachment",
              fileId: a.file_id,
              filename: a.filename,
              contentType: a.content_type,
              size: a.size,
            })),
            { type: "text", content: text },
          ],
          timestamp: new Date(),
        }),
      ),
    addSystemMessage: (agentId, id, text) =>
      update(agentId, (rt) =>
        appendMessage(rt, { id, role: "system", parts: [{ type: "text", content: text }], timestamp: new Date() }),
      ),
    addAgentMessage: (agentId, id, runId) =>
      update(agentId, (rt) => appendMessage(rt, { id, role: "agent", runId, parts: [], timestamp: new Date() })),

    appendTextDelta: (agentId, runId, delta) =>
      updateRun(agentId, runId, (msg) => {
        const last = msg.parts[msg.parts.length - 1];
        return last?.type === "text"
          ? replaceLastPart(msg, { ...last, content: last.content + delta })
          : appendPart(msg, { type: "text", content: delta });
      }),
    appendThinkingDelta: (agentId, runId, delta) =>
      updateRun(agentId, runId, (msg) => {
        const last = msg.parts[msg.parts.length - 1];
        return last?.type === "thinking" && !last.done
          ? replaceLastPart(msg, { ...last, content: last.content + delta })
          : appendPart(msg, { type: "thinking", content: delta, done: false, startedAt: Date.now() });
      }),
    finalizeThinking: (agentId, runId) => {
      const now = Date.now();
      updateRun(agentId, runId, (msg) =>
        withParts(
          msg,
          mapShared(msg.parts, (p) => closeThinking(p, now)),
        ),
      );
    },
    addToolCall: (agentId, runId, toolName, callId, args) =>
      updateRun(agentId, runId, (msg) => {
        const part: ToolCallPart = { type: "tool_call", toolName, callId, done: false, startedAt: Date.now() };
        if (args !== undefined) part.arguments = args;
        return appendPart(msg, part);
      }),
    setToolResult: (agentId, runId, callId, result) => {
      const now = Date.now();
      updateRun(agentId, runId, (msg) =>
        withParts(
          msg,
          mapShared(msg.parts, (p) =>
            p.type === "tool_call" && p.callId === callId
              ? { ...p, result, done: true, duration: now - p.startedAt }
              : p,
          ),
        ),
      );
    },
    closeOpenParts: (agentId, runId) => {
      const now = Date.now();
      updateRun(agentId, runId, (msg) =>
        withParts(
          msg,
          mapShared(msg.parts, (p) =>
            p.type === "tool_call" && !p.done
              ? { ...p, done: true, duration: now - p.startedAt }
              : closeThinking(p, now),
          ),
        ),
      );
    },
    finalizeAgentMessage: (agentId, runId, finalText) =>
      updateRun(agentId, runId, (msg) => {
        if (!finalText) return msg;
        for (let i = msg.parts.length - 1; i >= 0; i--) {
          if (msg.parts[i].type !== "text") continue;
          const parts = msg.parts.slice();
          parts[i] = { type: "text", content: finalText };
          return { ...msg, parts };
        }
        return appendPart(msg, { type: "text", content: finalText });
      }),
    addShellApproval: (agentId, runId, approvalId, command, message) =>
      updateRun(agentId, runId, (msg) =>
        appendPart(msg, { type: "shell_approval", approvalId, command, message, status: "pending" }),
      ),
    addFsApproval: (agentId, runId, approvalId, operation, path, message) =>
      updateRun(agentId, runId, (msg) =>
        appendPart(msg, { type: "fs_approval", approvalId, operation, path, message, status: "pending" }),
      ),
    addSkillSuggestion: (agentId, runId, suggestionId, name, description, instructions) =>
      updateRun(agentId, runId, (msg) =>
        appendPart(msg, { type: "skill_suggestion", suggestionId, name, description, instructions, status: "pending" }),
      ),

    resolveShellApproval: (agentId, approvalId, status) =>
      update(agentId, (rt) =>
        withEveryPart(rt, (p) =>
          p.type === "shell_approval" && p.approvalId === approvalId && p.status !== status ? { ...p, status } : p,
        ),
      ),
    resolveFsApproval: (agentId, approvalId, status) =>
      update(agentId, (rt) =>
        withEveryPart(rt, (p) =>
          p.type === "fs_approval" && p.approvalId === approvalId && p.status !== status ? { ...p, status } : p,
        ),
      ),
    resolveSkillSuggestion: (agentId, suggestionId, status) =>
      update(agentId, (rt) =>
        withEveryPart(rt, (p) =>
          p.type === "skill_suggestion" && p.suggestionId === suggestionId && p.status !== status
            ? { ...p, status }
            : p,
        ),
      ),
  };
});

/** One agent's runtime, or the shared default record when it has none. */
export function selectRuntime(state: Pick<AgentRuntimeState, "runtimes">, agentId: string): AgentRuntime {
  return state.runtimes[agentId] ?? DEFAULT_RUNTIME;
}

/** The agent's runtime as it is now, outside React. */
export function getRuntime(agentId: string): AgentRuntime {
  return selectRuntime(useAgentRuntimeStore.getState(), agentId);
}
