import type { AttachmentRef, TaskRunResult } from "../api/types";

/** Where a connection reaches its agent: a daemon's WebSocket URL and token, or a chat URL and token. */
export interface ConnectionConfig {
  url: string;
  token: string;
}

/** A file on this machine, named by its path: a local agent reads it with its own file tools. */
export interface LocalFile {
  path: string;
}

/**
 * A file that goes with a chat message: an upload in the gateway's file store for an agent in the cloud,
 * a path for an agent on this machine. Each connection takes the kind its agent can reach.
 */
export type MessageAttachment = AttachmentRef | LocalFile;

export const isLocalFile = (a: MessageAttachment): a is LocalFile => "path" in a;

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
  /**
   * Sends the user's message with its attachments, if there is anything to send: for a local agent the
   * paths are listed in the message, for a remote one the uploads go as references.
   */
  sendMessage(text: string, attachments?: readonly MessageAttachment[]): void;
  runTask(taskKey: string, prompt: string): Promise<TaskRunResult>;
  sendCancel(): void;
  sendShellApprovalResponse(approvalId: string, runId: string, approved: boolean): void;
  sendFsApprovalResponse(approvalId: string, runId: string, approved: boolean, remember?: boolean): void;
  /** Local connections only: the browser extension pairs with a daemon on this machine. */
  sendExtPairingResponse?(pairingId: string, approved: boolean): void;
  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void;
  getSessionId(): string;
}
