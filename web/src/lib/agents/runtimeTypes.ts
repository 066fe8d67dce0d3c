// The records of the chat state: one `AgentRuntime` per agent, its messages and their typed parts. The
// store, its pure updates and the views share them; none of them owns them.

export type ConnectionStatus = "disconnected" | "connecting" | "connected" | "error";
export type RunPhase = "idle" | "thinking" | "tool" | "responding";
export type ApprovalStatus = "pending" | "approved" | "denied";
export type SuggestionStatus = "pending" | "accepted" | "dismissed";

interface TokenUsage {
  promptTokens: number;
  completionTokens: number;
  totalTokens: number;
  contextWindow: number;
}

interface TextPart {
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

const DEFAULT_CONTEXT_WINDOW = 128000;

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
