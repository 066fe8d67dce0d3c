import type { TaskRunResult } from "../api/types";
import { whyAgentDaemonStopped } from "../desktop/commands";
import { agentStoppedNote } from "./agentStopped";
import { makeClientId } from "./clientId";
import { isLocalFile, type AgentConnection, type ConnectionConfig, type MessageAttachment } from "./connection";
import {
  authFrame,
  cancelFrame,
  chatRequestFrame,
  connectFrame,
  extPairingResponseFrame,
  fsApprovalResponseFrame,
  shellApprovalResponseFrame,
  skillSuggestionResponseFrame,
} from "./daemonProtocol";
import { buildLocalMessage } from "./localMessage";
import { useModelStore } from "./modelStore";
import { usePairingStore } from "./pairingStore";
import { ReconnectingSocket } from "./reconnectingSocket";
import { RUN_CONNECTION_CLOSED, RunConnection } from "./runDriver";
import { readDaemonEvent, type DaemonEvent } from "./runEvents";
import { RUN_ERROR } from "./runReducer";

// The link to one local agent's daemon: a WebSocket authenticated with the daemon's token that comes back
// by itself. Chat runs go through the agent's run driver; task runs collect their text and return it
// instead of showing it. A run whose socket goes away is told apart from one that is merely quiet: the
// chat says so at once, events that arrive once the socket is back continue the run, and a run that
// stays silent ends within seconds with a line saying why. Whenever the socket goes away or will not
// open, the shell is asked whether the daemon's process has ended: then the chat says so, with the
// reason and how to start the agent again, and nothing is retried until the agent is started again.

/** `updateConfig` waits this long before connecting, so the restarted daemon can listen. */
export const RESTART_DELAY_MS = 300;
/** How long runs cut off from the daemon wait for their next event, from the loss and again from the return. */
export const RUN_RESUME_MS = 5000;
export const DAEMON_NOT_CONNECTED = "daemon not connected";
/** Said in the chat as soon as the socket a run streams on closes. */
export const CONNECTION_LOST_NOTE = "The connection to the agent was lost — waiting for it to come back…";
/** The line that ends a run that sent nothing more once its socket was gone. */
export const RUN_CONNECTION_LOST = "the connection to the agent was lost";
/** The line that ends the runs of a daemon whose process has ended. */
export const RUN_AGENT_STOPPED = "the agent stopped";
/** The failure of a task run whose daemon was restarted (its socket replaced) under it. */
export const TASK_DAEMON_RESTARTED = "the agent's daemon was restarted during the run";
/** Task runs and their sessions are named apart from chat runs, whose ids are client ids. */
const TASK_RUN_PREFIX = "task-";

interface TaskRun {
  sessionId: string;
  parts: string[];
  resolve(result: TaskRunResult): void;
}

const runOf = (event: DaemonEvent): string => ("run" in event ? event.run : "");

export class LocalAgentConnection extends RunConnection implements AgentConnection {
  readonly kind = "local" as const;
  private conn: ConnectionConfig;
  private readonly socket: ReconnectingSocket;
  private readonly taskRuns = new Map<string, TaskRun>();
  private restartTimer: ReturnType<typeof setTimeout> | null = null;
  /** The pairing request this connection delivered and nobody has answered yet. */
  private pairingId: string | null = null;
  /** Runs whose socket went away and that have sent nothing since; the timer ends them. */
  private readonly cutOff = new Set<string>();
  private resumeTimer: ReturnType<typeof setTimeout> | null = null;
  /** The chat's note that the connection was lost, while it is on screen. */
  private lostNote: string | null = null;
  /** Counts every start and stop of the socket, so that an answer about an earlier one is dropped. */
  private socketTurn = 0;
  private askingShell = false;

  constructor(agentId: string, conn: ConnectionConfig) {
    super(agentId);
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
        this.loseRuns();
        this.askWhetherDaemonEnded();
      },
    });
  }

  getConn(): ConnectionConfig {
    return this.conn;
  }

  connect(): void {
    this.clearRestart();
    this.socketTurn += 1;
    this.socket.start(this.conn.url);
  }

  /**
   * Final until `connect`: no timer is left to bring the socket back. Its runs end here, since nothing
   * of them can arrive any more, and nothing is waited for.
   */
  disconnect(): void {
    this.closeSocket();
    this.endRuns(RUN_CONNECTION_CLOSED, RUN_CONNECTION_CLOSED);
    this.dropLostNote();
  }

  /**
   * A (re)started daemon's address. The same address on a socket that is open is the same daemon, still
   * reachable: nothing changes (a sign-in again must not cut the runs in progress). Otherwise the socket
   * is replaced: task runs on the old one are over, and the chat run waits for the new one.
   */
  updateConfig(config: ConnectionConfig): void {
    const same = config.url === this.conn.url && config.token === this.conn.token;
    this.conn = config;
    if (same && this.socket.isOpen()) return;
    this.closeSocket();
    this.failTaskRuns(TASK_DAEMON_RESTARTED);
    this.loseRuns();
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
    if (run === null) return;
    this.resumed(run);
    this.socket.send(cancelFrame(sessionId, run));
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
    usePairingStore.getState().cancel(pairingId);
  }

  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void {
    if (!this.socket.send(skillSuggestionResponseFrame(suggestionId, accepted))) return;
    this.runs.resolveSkillSuggestion(suggestionId, accepted ? "accepted" : "dismissed");
  }

  /** An approval is answerable only while its run is the one in progress and the daemon can hear it. */
  private canAnswer(runId: string): boolean {
    return this.socket.isOpen() && runId !== "" && this.runs.activeRunId() === runId;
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

  private closeSocket(): void {
    this.clearRestart();
    this.socketTurn += 1;
    this.socket.stop();
    this.withdrawPairing();
    this.runs.setStatus("disconnected");
  }

  private clearRestart(): void {
    if (this.restartTimer !== null) clearTimeout(this.restartTimer);
    this.restartTimer = null;
  }

  // ---- runs cut off from the daemon ---------------------------------------------------------------------

  /** The socket went away under the runs in progress: the chat says so, and they wait for the daemon. */
  private loseRuns(): void {
    const chatRun = this.runs.activeRunId();
    if (chatRun !== null && !this.cutOff.has(chatRun)) {
      this.cutOff.add(chatRun);
      this.dropLostNote();
      this.lostNote = this.runs.addNote(CONNECTION_LOST_NOTE);
    }
    for (const run of this.taskRuns.keys()) this.cutOff.add(run);
    // Counted from the first loss: failed attempts to come back must not put the end off.
    if (this.cutOff.size > 0 && this.resumeTimer === null) this.armResume();
  }

  /** The note that the connection was lost no longer holds: the agent is back, or stopped, or let go. */
  private dropLostNote(): void {
    if (this.lostNote !== null) this.runs.removeNote(this.lostNote);
    this.lostNote = null;
  }

  /**
   * Asks the shell whether the daemon's process has ended, one question at a time. The shell answers at
   * once for a daemon that has ended, and otherwise once it answers its health probe (or after its wait).
   */
  private askWhetherDaemonEnded(): void {
    if (this.askingShell) return;
    this.askingShell = true;
    const turn = this.socketTurn;
    void whyAgentDaemonStopped(this.agentId).then((reason) => {
      this.askingShell = false;
      // A socket started or stopped since (a new start, Stop) makes the answer stale.
      if (reason !== null && turn === this.socketTurn && !this.socket.isOpen()) this.daemonEnded(reason);
    });
  }

  /**
   * The daemon is gone and nothing brings it back but a start, which hands its address to this
   * connection: the socket stops retrying, the runs cut off from it end, and the chat says why, in place
   * of the note that waited for it.
   */
  private daemonEnded(reason: string): void {
    this.socketTurn += 1;
    this.socket.stop();
    this.endRuns(RUN_AGENT_STOPPED, RUN_AGENT_STOPPED);
    const note = agentStoppedNote(reason);
    if (this.lostNote === null || !this.runs.replaceNote(this.lostNote, note)) this.runs.addNote(note);
    this.lostNote = null;
  }

  /** Counts the wait afresh: from the loss, and again once the daemon has taken the token. */
  private armResume(): void {
    if (this.resumeTimer !== null) clearTimeout(this.resumeTimer);
    this.resumeTimer = setTimeout(() => {
      this.resumeTimer = null;
      this.endCutOffRuns();
    }, RUN_RESUME_MS);
  }

  private resumed(run: string): void {
    if (!this.cutOff.delete(run) || this.cutOff.size > 0) return;
    if (this.resumeTimer !== null) clearTimeout(this.resumeTimer);
    this.resumeTimer = null;
  }

  private endCutOffRuns(): void {
    const runs = [...this.cutOff];
    this.cutOff.clear();
    for (const run of runs) {
      const task = this.taskRuns.get(run);
      if (task !== undefined) this.settleTask(run, task, { success: false, error: RUN_CONNECTION_LOST });
      else if (this.runs.activeRunId() === run) this.runs.fail(run, RUN_CONNECTION_LOST);
    }
  }

  /** Ends the chat run and every task run with these reasons (the connection is gone for good). */
  private endRuns(chatReason: string, taskReason: string): void {
    this.cutOff.clear();
    if (this.resumeTimer !== null) clearTimeout(this.resumeTimer);
    this.resumeTimer = null;
    const chatRun = this.runs.activeRunId();
    if (chatRun !== null) this.runs.fail(chatRun, chatReason);
    this.failTaskRuns(taskReason);
  }

  private failTaskRuns(reason: string): void {
    for (const [run, task] of [...this.taskRuns]) {
      this.cutOff.delete(run);
      this.settleTask(run, task, { success: false, error: reason });
    }
  }

  private settleTask(run: string, task: TaskRun, result: TaskRunResult): void {
    this.taskRuns.delete(run);
    this.resumed(run);
    task.resolve(result);
  }

  // ---- daemon events ----------------------------------------------------------------------------------

  private handleFrame(data: unknown): void {
    const event = readDaemonEvent(data);
    if (event === null) return;
    const run = runOf(event);
    if (run !== "") this.resumed(run);
    if (run.startsWith(TASK_RUN_PREFIX)) {
      // A task run never reaches the chat, also with an event that comes after its end.
      const task = this.taskRuns.get(run);
      if (task !== undefined) this.handleTaskEvent(run, task, event);
      return;
    }
    switch (event.type) {
      case "ext_pairing_request": {
        const { pairingId } = event;
        this.pairingId = pairingId;
        usePairingStore.getState().request({
          pairingId,
          browser: event.browser,
          version: event.version,
          respond: (approved) => this.sendExtPairingResponse(pairingId, approved),
        });
        return;
      }
      case "ext_pairing_cancel":
        usePairingStore.getState().cancel(event.pairingId);
        return;
      case "authenticated":
        // The daemon is back: runs cut off from it get their time to go on from now, and the chat no
        // longer waits for it.
        if (this.cutOff.size > 0) this.armResume();
        this.dropLostNote();
        this.runs.receive(event);
        return;
      default:
        this.runs.receive(event);
    }
  }

  private handleTaskEvent(run: string, task: TaskRun, event: DaemonEvent): void {
    switch (event.type) {
      case "text_delta":
        task.parts.push(event.delta);
        return;
      case "done":
        this.settleTask(run, task, {
          success: true,
          output: event.outputText !== "" ? event.outputText : task.parts.join(""),
        });
        return;
      case "error":
        this.settleTask(run, task, { success: false, error: event.message || RUN_ERROR });
        return;
      // Nobody is there to approve a background run: a request is denied at once, so the run goes on
      // (the agent learns it may not) instead of waiting until its time limit.
      case "shell_approval_request":
        if (event.approvalId !== "") {
          this.socket.send(shellApprovalResponseFrame(task.sessionId, run, event.approvalId, false));
        }
        return;
      case "fs_approval_request":
        if (event.approvalId !== "") {
          this.socket.send(fsApprovalResponseFrame(task.sessionId, run, event.approvalId, false, false));
        }
        return;
      // Every other event of a task run is dropped.
    }
  }
}
