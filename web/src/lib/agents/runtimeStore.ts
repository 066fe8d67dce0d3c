import { create } from "zustand";
import type { AttachmentRef } from "../api/types";
import * as ops from "./runtimeUpdates";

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
  /** Applies a pure change (see runtimeUpdates) to the agent's runtime in one store update. */
  updateRuntime(agentId: string, change: (rt: AgentRuntime) => AgentRuntime): void;
  setStatus(agentId: string, status: ConnectionStatus): void;
  setActiveRunId(agentId: string, runId: string | null): void;
  setSessionId(agentId: string, sessionId: string): void;
  setTokenUsage(agentId: string, usage: TokenUsage): void;
  touchLastToken(agentId: string): void;
  setRunPhase(agentId: string, phase: RunPhase): void;
  clearMessages(agentId: string): void;
  /** A fresh conversation under the given session id: no messages, no run, no usage; the status stays. */
  startConversation(agentId: string, sessionId: string): void;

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

/** Applies `change` to one agent's runtime (the default one when missing); unchanged results are kept. */
function withRuntime(runtimes: Runtimes, agentId: string, change: (rt: AgentRuntime) => AgentRuntime): Runtimes {
  const current = runtimes[agentId];
  const base = current ?? DEFAULT_RUNTIME;
  const next = change(base);
  if (current !== undefined && next === current) return runtimes;
  return { ...runtimes, [agentId]: next === DEFAULT_RUNTIME ? { ...DEFAULT_RUNTIME } : next };
}

// ---- the store ------------------------------------------------------------------------------------

export const useAgentRuntimeStore = create<AgentRuntimeState>()((set) => {
  const update = (agentId: string, change: (rt: AgentRuntime) => AgentRuntime) =>
    set((s) => {
      const runtimes = withRuntime(s.runtimes, agentId, change);
      return runtimes === s.runtimes ? s : { runtimes };
    });

  return {
    runtimes: {},

    ensureRuntime: (agentId) => update(agentId, (rt) => rt),
    removeRuntime: (agentId) =>
      set((s) => {
        if (!(agentId in s.runtimes)) return s;
        const { [agentId]: _removed, ...runtimes } = s.runtimes;
        return { runtimes };
      }),
    updateRuntime: update,
    setStatus: (agentId, status) => update(agentId, (rt) => ops.setField(rt, "status", status)),
    setActiveRunId: (agentId, runId) => update(agentId, (rt) => ops.setField(rt, "activeRunId", runId)),
    setSessionId: (agentId, sessionId) => update(agentId, (rt) => ops.setField(rt, "sessionId", sessionId)),
    setTokenUsage: (agentId, usage) => update(agentId, (rt) => ({ ...rt, tokenUsage: usage })),
    touchLastToken: (agentId) => update(agentId, (rt) => ops.setField(rt, "lastTokenAt", Date.now())),
    setRunPhase: (agentId, phase) => update(agentId, (rt) => ops.setField(rt, "runPhase", phase)),
    clearMessages: (agentId) => update(agentId, (rt) => (rt.messages.length === 0 ? rt : { ...rt, messages: [] })),
    startConversation: (agentId, sessionId) =>
      update(agentId, (rt) => ({ ...DEFAULT_RUNTIME, status: rt.status, sessionId })),

    addUserMessage: (agentId, id, text, attachments = []) =>
      update(agentId, (rt) => ops.addUserMessage(rt, id, text, attachments, Date.now())),
    addSystemMessage: (agentId, id, text) => update(agentId, (rt) => ops.addSystemMessage(rt, id, text, Date.now())),
    addAgentMessage: (agentId, id, runId) => update(agentId, (rt) => ops.addAgentMessage(rt, id, runId, Date.now())),

    appendTextDelta: (agentId, runId, delta) => update(agentId, (rt) => ops.appendTextDelta(rt, runId, delta)),
    appendThinkingDelta: (agentId, runId, delta) =>
      update(agentId, (rt) => ops.appendThinkingDelta(rt, runId, delta, Date.now())),
    finalizeThinking: (agentId, runId) => update(agentId, (rt) => ops.finalizeThinking(rt, runId, Date.now())),
    addToolCall: (agentId, runId, toolName, callId, args) =>
      update(agentId, (rt) => ops.addToolCall(rt, runId, toolName, callId, args, Date.now())),
    setToolResult: (agentId, runId, callId, result) =>
      update(agentId, (rt) => ops.setToolResult(rt, runId, callId, result, Date.now())),
    closeOpenParts: (agentId, runId) => update(agentId, (rt) => ops.closeOpenParts(rt, runId, Date.now())),
    finalizeAgentMessage: (agentId, runId, finalText) =>
      update(agentId, (rt) => ops.finalizeAgentMessage(rt, runId, finalText)),
    addShellApproval: (agentId, runId, approvalId, command, message) =>
      update(agentId, (rt) => ops.addShellApproval(rt, runId, approvalId, command, message)),
    addFsApproval: (agentId, runId, approvalId, operation, path, message) =>
      update(agentId, (rt) => ops.addFsApproval(rt, runId, approvalId, operation, path, message)),
    addSkillSuggestion: (agentId, runId, suggestionId, name, description, instructions) =>
      update(agentId, (rt) => ops.addSkillSuggestion(rt, runId, suggestionId, name, description, instructions)),

    resolveShellApproval: (agentId, approvalId, status) =>
      update(agentId, (rt) => ops.resolveShellApproval(rt, approvalId, status)),
    resolveFsApproval: (agentId, approvalId, status) =>
      update(agentId, (rt) => ops.resolveFsApproval(rt, approvalId, status)),
    resolveSkillSuggestion: (agentId, suggestionId, status) =>
      update(agentId, (rt) => ops.resolveSkillSuggestion(rt, suggestionId, status)),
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
