import type { TaskRunResult } from "../api/types";
import { makeClientId } from "./clientId";
import { isLocalFile, type AgentConnection, type ConnectionConfig, type MessageAttachment } from "./connection";
import {
  authFrame,
  cancelFrame,
  chatRequestFrame,
  connectFrame,
  extPairingResponseFrame,
  fsApprovalResponseFrame,
  parseDaemonEvent,
  shellApprovalResponseFrame,
  skillSuggestionResponseFrame,
} from "./daemonProtocol";
import { text } from "./eventFields";
import { buildLocalMessage } from "./localMessage";
import { useModelStore } from "./modelStore";
import { usePairingStore } from "./pairingStore";
import { ReconnectingSocket } from "./reconnectingSocket";
import { RunConnection } from "./runDriver";
import { RUN_ERROR, type RunEvent } from "./runReducer";

// The link to one local agent's daemon: a WebSocket authenticated with the daemon's token that comes back
// by itself. Chat runs go through the shared run driver; task runs collect their text and return it
// instead of showing it.

/** `updateConfig` waits this long before connecting, so the restarted daemon can listen. */
export const RESTART_DELAY_MS = 300;
export const DAEMON_NOT_CONNECTED = "daemon not connected";
/** Task runs and their sessions are named apart from chat runs, whose ids are client ids. */
const TASK_RUN_PREFIX = "task-";

interface TaskRun {
  sessionId: string;
  parts: string[];
  resolve(result: TaskRunResult): void;
}

const optionalText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

export class LocalAgentConnection extends RunConnection implements AgentConnection {
  readonly kind = "local" as const;
  private conn: ConnectionConfig;
  private readonly socket: ReconnectingSocket;
  private readonly taskRuns = new Map<string, TaskRun>();
  private restartTimer: ReturnType<typeof setTimeout> | null = null;
  /** The pairing request this connection delivered and nobody has answered yet. */
  private pairingId: string | null = null;

  constructor(agentId: string, conn: ConnectionConfig) {
    super(agentId, "local");
    this.conn = conn;
    this.socket = new ReconnectingSocket({
      connecting: () => this.runs.setStatus("connecting"),
      // The status stays "connecting" until the daemon acknowledges the token.
      open: (send) => {
        send(connectFrame());
        send(authFrame(this.conn.token));
      },
      message: (data) => this.handleFrame(data),
      error: () => this.runs.setStatus("error"),
      closed: () => {
        this.withdrawPairing();
        this.runs.setStatus("disconnected");
      },
    });
  }

  getConn(): ConnectionConfig {
    return this.conn;
  }

  connect(): void {
    this.clearRestart();
    this.socket.start(this.conn.url);
  }

  /** Final until `connect`: no timer is left to bring the socket back. */
  disconnect(): void {
    this.clearRestart();
    this.socket.stop();
    this.withdrawPairing();
    this.runs.setStatus("disconnected");
  }

  updateConfig(config: ConnectionConfig): void {
    this.conn = config;
    this.disconnect();
    this.restartTimer = setTimeout(() => {
      this.restartTimer = null;
      this.connect();
    }, RESTART_DELAY_MS);
  }

  /**
   * The attached files go as their paths, listed in the message; uploads cannot reach the daemon. Does
   * nothing while the socket is not open (the composer offers sending only when connected).
   */
  sendMessage(text: string, attachments: readonly MessageAttachment[] = []): void {
    const message = buildLocalMessage(
      text,
      attachments.filter(isLocalFile).map((a) => a.path),
    );
    if (message === "" || !this.socket.isOpen()) return;
    const run = this.runs.begin(message);
    this.socket.send(chatRequestFrame(this.runs.sessionId(), run, message, useModelStore.getState().selectedModel));
  }

  runTask(taskKey: string, prompt: string): Promise<TaskRunResult> {
    if (!this.socket.isOpen()) return Promise.resolve({ success: false, error: DAEMON_NOT_CONNECTED });
    const runId = `${TASK_RUN_PREFIX}${taskKey}-${makeClientId()}`;
    // Every run of one key shares the daemon session.
    const sessionId = `${TASK_RUN_PREFIX}${taskKey}`;
    return new Promise((resolve) => {
      this.taskRuns.set(runId, { sessionId, parts: [], resolve });
      this.socket.send(chatRequestFrame(sessionId, runId, prompt, null));
    });
  }

  /**
   * Ends the run in progress at once; the daemon is told when the socket is open. A daemon that is gone
   * cannot confirm, and the user must not wait for it.
   */
  sendCancel(): void {
    const sessionId = this.runs.sessionId();
    const run = this.runs.cancel();
    if (run !== null) this.socket.send(cancelFrame(sessionId, run));
  }

  sendShellApprovalResponse(approvalId: string, runId: string, approved: boolean): void {
    if (!this.canAnswer(runId)) return;
    this.socket.send(shellApprovalResponseFrame(this.runs.sessionId(), runId, approvalId, approved));
    this.runs.resolveShellApproval(approvalId, approved ? "approved" : "denied");
  }

  sendFsApprovalResponse(approvalId: string, runId: string, approved: boolean, remember = false): void {
    if (!this.canAnswer(runId)) return;
    this.socket.send(fsApprovalResponseFrame(this.runs.sessionId(), runId, approvalId, approved, remember));
    this.runs.resolveFsApproval(approvalId, approved ? "approved" : "denied");
  }

  sendExtPairingResponse(pairingId: string, approved: boolean): void {
    if (!this.socket.send(extPairingResponseFrame(pairingId, approved))) return;
    if (this.pairingId === pairingId) this.pairingId = null;
    usePairingStore.getState().clear();
  }

  /**
   * A daemon that went away cannot hear an answer nor withdraw its question: the dialog would hold the
   * whole window. Its request goes with it (only that one: another connection's stays).
   */
  private withdrawPairing(): void {
    if (this.pairingId === null) return;
    usePairingStore.getState().cancel(this.pairingId);
    this.pairingId = null;
  }

  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void {
    if (!this.socket.send(skillSuggestionResponseFrame(suggestionId, accepted))) return;
    this.runs.resolveSkillSuggestion(suggestionId, accepted ? "accepted" : "dismissed");
  }

  /** An approval is answerable only while its run is the one in progress and the daemon can hear it. */
  private canAnswer(runId: string): boolean {
    return this.socket.isOpen() && runId !== "" && this.runs.activeRunId() === runId;
  }

  private clearRestart(): void {
    if (this.restartTimer !== null) clearTimeout(this.restartTimer);
    this.restartTimer = null;
  }

  // ---- daemon events ----------------------------------------------------------------------------------

  private handleFrame(data: unknown): void {
    const event = parseDaemonEvent(data);
    if (event === null) return;
    const run = text(event.run_id);
    if (run.startsWith(TASK_RUN_PREFIX)) {
      // A task run never reaches the chat, also with an event that comes after its end.
      const task = this.taskRuns.get(run);
      if (task !== undefined) this.handleTaskEvent(run, task, event);
      return;
    }
    switch (event.type) {
      case "ext_pairing_request": {
        const pairingId = text(event.pairing_id);
        if (pairingId === "") return;
        this.pairingId = pairingId;
        usePairingStore.getState().request({
          pairingId,
          browser: optionalText(event.browser),
          version: optionalText(event.version),
          respond: (approved) => this.sendExtPairingResponse(pairingId, approved),
        });
        return;
      }
      case "ext_pairing_cancel":
        usePairingStore.getState().cancel(text(event.pairing_id));
        return;
      default:
        this.runs.receive(run, event);
    }
  }

  private handleTaskEvent(run: string, task: TaskRun, event: RunEvent): void {
    switch (event.type) {
      case "text_delta":
        task.parts.push(text(event.delta));
        return;
      case "done": {
        this.taskRuns.delete(run);
        const outputText = text(event.output_text);
        task.resolve({ success: true, output: outputText !== "" ? outputText : task.parts.join("") });
        return;
      }
      case "error":
        this.taskRuns.delete(run);
        task.resolve({ success: false, error: text(event.message) || RUN_ERROR });
        return;
      // Nobody is there to approve a background run: a request is denied at once, so the run goes on
      // (the agent learns it may not) instead of waiting until its time limit.
      case "shell_approval_request": {
        const approvalId = text(event.approval_id);
        if (approvalId !== "") this.socket.send(shellApprovalResponseFrame(task.sessionId, run, approvalId, false));
        return;
      }
      case "fs_approval_request": {
        const approvalId = text(event.approval_id);
        if (approvalId !== "") {
          this.socket.send(fsApprovalResponseFrame(task.sessionId, run, approvalId, false, false));
        }
        return;
      }
      // Every other event of a task run is dropped.
    }
  }
}
