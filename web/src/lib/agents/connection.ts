import type { AttachmentRef, TaskRunResult } from "../api/types";

/** Where a connection reaches its agent: a daemon's WebSocket URL and token, or a chat URL and token. */
export interface ConnectionConfig {
  url: string;
  token: string;
}

/**
 * What chat views, the composer, slash commands and background runners use, whether the agent's daemon
 * runs on this machine or in the cloud.
 */
export interface AgentConnection {
  readonly kind: "local" | "remote";
  getConn(): ConnectionConfig;
  newSession(): string;
  openSession(sessionId: string): void;
  connect(): void;
  disconnect(): void;
  updateConfig(config: ConnectionConfig): void;
  sendMessage(text: string, attachments?: AttachmentRef[]): void;
  runTask(taskKey: string, prompt: string): Promise<TaskRunResult>;
  sendCancel(): void;
  sendShellApprovalResponse(approvalId: string, runId: string, approved: boolean): void;
  sendFsApprovalResponse(approvalId: string, runId: string, approved: boolean, remember?: boolean): void;
  /** Local connections only: the browser extension pairs with a daemon on this machine. */
  sendExtPairingResponse?(pairingId: string, approved: boolean): void;
  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void;
  getSessionId(): string;
}
