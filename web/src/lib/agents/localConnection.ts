import { readDaemonConfig } from "../settings/daemonConfig";
import { readLocalAgentId } from "../settings/storedKeys";
import { makeClientId } from "./clientId";
import { count, text } from "./eventFields";
import type { TaskRunResult } from "../api/types";
import type { AgentConnection, ConnectionConfig } from "./connection";
import { useModelStore } from "./modelStore";
import { usePairingStore } from "./pairingStore";
import { applyPartEvent } from "./partEvents";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";

// The link to one local agent's daemon: a WebSocket authenticated with the daemon's token. It turns the
// daemon's streamed events into runtime-store changes, reconnects by itself with a growing delay, and
// runs headless task runs whose text it returns instead of showing.

export const CLIENT_NAME = "zudodure-dashboard";
export const CLIENT_VERSION = "0.1.0";
export const RECONNECT_INITIAL_MS = 2000;
export const RECONNECT_MAX_MS = 30000;
export const RECONNECT_GROWTH = 1.5;
/** `updateConfig` waits this long before connecting, so the restarted daemon can listen. */
export const RESTART_DELAY_MS = 300;

export const DAEMON_NOT_CONNECTED = "daemon not connected";
export const RUN_ERROR = "run error";
/** Line appended to an agent's text when its run fails; the message follows. */
export const FAILURE_PREFIX = "\n\n⚠ ";

const OPEN = 1; // WebSocket.OPEN

/**
 * One conversation per agent for the life of the page: a connection that replaces another for the same
 * agent continues it; a reload starts new ones.
 */
const localSessionIds = new Map<string, string>();

/** One outgoing frame: keys in the order given, absent (undefined or null) values left out. */
function frame(entries: [string, unknown][]): string {
  const out: Record<string, unknown> = {};
  for (const [key, value] of entries) {
    if (value !== undefined && value !== null) out[key] = value;
  }
  return JSON.stringify(out);
}

type DaemonEvent = { type: string } & Record<string, unknown>;

const optionalText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

function parseEvent(data: unknown): DaemonEvent | null {
  try {
    const ev: unknown = JSON.parse(typeof data === "string" ? data : String(data));
    if (ev === null || typeof ev !== "object" || Array.isArray(ev)) return null;
    return typeof (ev as { type?: unknown }).type === "string" ? (ev as DaemonEvent) : null;
  } catch {
    return null;
  }
}

interface TaskRun {
  parts: string[];
  resolve(result: TaskRunResult): void;
}

const store = () => useAgentRuntimeStore.getState();

export class LocalAgentConnection implements AgentConnection {
  readonly kind = "local" as const;
  ws: WebSocket | null = null;
  readonly agentId: string;
  conn: ConnectionConfig;
  reconnectDelay = RECONNECT_INITIAL_MS;
  readonly maxDelay = RECONNECT_MAX_MS;
  stopped = false;
  currentSessionId: string;
  readonly _taskRuns = new Map<string, TaskRun>();

  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private restartTimer: ReturnType<typeof setTimeout> | null = null;
  /** Runs ended by their error event: the daemon's `done` that follows must not overwrite the failure line. */
  private readonly failedRuns = new Set<string>();

  constructor(agentId: string, conn: ConnectionConfig) {
    this.agentId = agentId;
    this.conn = conn;
    store().ensureRuntime(agentId);
    let sessionId = localSessionIds.get(agentId);
    if (sessionId === undefined) {
      sessionId = makeClientId();
      localSessionIds.set(agentId, sessionId);
    }
    this.currentSessionId = sessionId;
    store().setSessionId(agentId, sessionId);
  }

  getConn(): ConnectionConfig {
    return this.conn;
  }

  newSession(): string {
    const sessionId = makeClientId();
    this.currentSessionId = sessionId;
    localSessionIds.set(this.agentId, sessionId);
    store().setSessionId(this.agentId, sessionId);
    return sessionId;
  }

  openSession(sessionId: string): void {
    this.currentSessionId = sessionId;
    store().setSessionId(this.agentId, sessionId);
  }

  getSessionId(): string {
    return this.currentSessionId;
  }

  connect(): void {
    this.stopped = false;
    this.clearTimers();
    this._connect();
  }

  /** Final until `connect`: no timer is left to bring the socket back. */
  disconnect(): void {
    this.stopped = true;
    this.clearTimers();
    this.dropSocket();
    store().setStatus(this.agentId, "disconnected");
  }

  updateConfig(config: ConnectionConfig): void {
    this.conn = config;
    this.disconnect();
    this.restartTimer = setTimeout(() => {
      this.restartTimer = null;
      this.connect();
    }, RESTART_DELAY_MS);
  }

  sendMessage(message: string): void {
    if (!this.isOpen()) return;
    const runId = makeClientId();
    const s = store();
    s.addUserMessage(this.agentId, makeClientId(), message);
    s.addAgentMessage(this.agentId, makeClientId(), runId);
    s.setActiveRunId(this.agentId, runId);
    s.touchLastToken(this.agentId);
    s.setRunPhase(this.agentId, "thinking");
    this.send(this.chatRequest(this.currentSessionId, runId, message, useModelStore.getState().selectedModel));
  }

  runTask(taskKey: string, prompt: string): Promise<TaskRunResult> {
    if (!this.isOpen()) return Promise.resolve({ success: false, error: DAEMON_NOT_CONNECTED });
    const runId = `task-${taskKey}-${makeClientId()}`;
    // Every run of one key shares the daemon session.
    const sessionId = `task-${taskKey}`;
    return new Promise((resolve) => {
      this._taskRuns.set(runId, { parts: [], resolve });
      this.send(this.chatRequest(sessionId, runId, prompt, null));
    });
  }

  sendCancel(): void {
    const runId = getRuntime(this.agentId).activeRunId;
    if (!this.isOpen() || runId === null) return;
    this.send(
      frame([
        ["type", "cancel"],
        ["session_id", this.currentSessionId],
        ["run_id", runId],
      ]),
    );
    this.endRun(runId);
  }

  sendShellApprovalResponse(approvalId: string, runId: string, approved: boolean): void {
    if (!this.isOpen()) return;
    this.send(
      frame([
        ["type", "shell_approval_response"],
        ["session_id", this.currentSessionId],
        ["run_id", runId],
        ["approval_id", approvalId],
        ["approved", approved],
      ]),
    );
    store().resolveShellApproval(this.agentId, approvalId, approved ? "approved" : "denied");
  }

  sendFsApprovalResponse(approvalId: string, runId: string, approved: boolean, remember = false): void {
    if (!this.isOpen()) return;
    this.send(
      frame([
        ["type", "fs_approval_response"],
        ["session_id", this.currentSessionId],
        ["run_id", runId],
        ["approval_id", approvalId],
        ["approved", approved],
        ["remember", remember],
      ]),
    );
    store().resolveFsApproval(this.agentId, approvalId, approved ? "approved" : "denied");
  }

  sendExtPairingResponse(pairingId: string, approved: boolean): void {
    if (!this.isOpen()) return;
    this.send(
      frame([
        ["type", "ext_pairing_response"],
        ["pairing_id", pairingId],
        ["approved", approved],
      ]),
    );
    usePairingStore.getState().clear();
  }

  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void {
    if (!this.isOpen()) return;
    this.send(
      frame([
        ["type", "skill_suggestion_response"],
        ["suggestion_id", suggestionId],
        ["accepted", accepted],
      ]),
    );
    store().resolveSkillSuggestion(this.agentId, suggestionId, accepted ? "accepted" : "dismissed");
  }

  // ---- socket ---------------------------------------------------------------------------------------

  private _connect(): void {
    this.dropSocket();
    store().setStatus(this.agentId, "connecting");
    let ws: WebSocket;
    try {
      ws = new WebSocket(this.conn.url);
    } catch {
      this._scheduleReconnect();
      return;
    }
    this.ws = ws;
    // Every handler first checks that its socket is still the current one: a superseded socket's late
    // events must not change the status or schedule another reconnect.
    ws.addEventListener("open", () => {
      if (this.ws !== ws) return;
      this.reconnectDelay = RECONNECT_INITIAL_MS;
      ws.send(
        frame([
          ["type", "connect"],
          ["client_name", CLIENT_NAME],
          ["client_version", CLIENT_VERSION],
        ]),
      );
      ws.send(
        frame([
          ["type", "auth"],
          ["token", this.conn.token],
        ]),
      );
    });
    ws.addEventListener("message", (e: MessageEvent) => {
      if (this.ws !== ws) return;
      const ev = parseEvent(e.data);
      if (ev !== null) this.handleEvent(ev);
    });
    ws.addEventListener("error", () => {
      if (this.ws !== ws) return;
      store().setStatus(this.agentId, "error");
    });
    ws.addEventListener("close", () => {
      if (this.ws !== ws) return;
      this.ws = null;
      if (this.stopped) return;
      store().setStatus(this.agentId, "disconnected");
      this._scheduleReconnect();
    });
  }

  private _scheduleReconnect(): void {
    if (this.stopped) return;
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (!this.stopped) this._connect();
    }, this.reconnectDelay);
    this.reconnectDelay = Math.min(this.reconnectDelay * RECONNECT_GROWTH, this.maxDelay);
  }

  private clearTimers(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    if (this.restartTimer !== null) clearTimeout(this.restartTimer);
    this.reconnectTimer = null;
    this.restartTimer = null;
  }

  /** Forgets the current socket first, so its own close event finds itself superseded. */
  private dropSocket(): void {
    const old = this.ws;
    this.ws = null;
    if (old === null) return;
    try {
      old.close();
    } catch {
      // Already closing; nothing more to do.
    }
  }

  private isOpen(): boolean {
    return this.ws !== null && this.ws.readyState === OPEN;
  }

  private send(data: string): void {
    this.ws?.send(data);
  }

  private chatRequest(sessionId: string, runId: string, message: string, model: string | null): string {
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

  // ---- daemon events --------------------------------------------------------------------------------

  private handleEvent(ev: DaemonEvent): void {
    const run = text(ev.run_id);
    const task = run === "" ? undefined : this._taskRuns.get(run);
    if (task !== undefined) {
      this.handleTaskEvent(run, task, ev);
      return;
    }
    const agent = this.agentId;
    if (applyPartEvent(agent, run, ev, (phase) => this.markProgress(run, phase))) return;
    const s = store();
    switch (ev.type) {
      case "ack":
        if (ev.message === "authenticated") s.setStatus(agent, "connected");
        return;
      case "error":
        if (ev.code === "unauthorized") s.setStatus(agent, "error");
        else if (run !== "" && run === getRuntime(agent).activeRunId) this.failRun(run, text(ev.message) || RUN_ERROR);
        return;
      case "token_usage":
        s.setTokenUsage(agent, {
          promptTokens: count(ev.prompt_tokens),
          completionTokens: count(ev.completion_tokens),
          totalTokens: count(ev.total_tokens),
          contextWindow: count(ev.context_window, getRuntime(agent).tokenUsage.contextWindow),
        });
        return;
      case "done":
        this.handleDone(run, text(ev.output_text));
        return;
      case "shell_approval_request":
        this.ensureApprovalRun(run);
        s.addShellApproval(agent, run, text(ev.approval_id), text(ev.command), text(ev.message));
        this.markProgress(run, "tool");
        return;
      case "fs_approval_request":
        this.ensureApprovalRun(run);
        s.addFsApproval(agent, run, text(ev.approval_id), text(ev.operation), text(ev.path), text(ev.message));
        this.markProgress(run, "tool");
        return;
      case "skill_suggestion":
        if (!getRuntime(agent).messages.some((m) => m.role === "agent" && m.runId === run)) {
          s.addAgentMessage(agent, makeClientId(), run);
        }
        s.addSkillSuggestion(
          agent,
          run,
          text(ev.suggestion_id),
          text(ev.name),
          text(ev.description),
          text(ev.instructions),
        );
        return;
      case "ext_pairing_request": {
        const pairingId = text(ev.pairing_id);
        if (pairingId === "") return;
        usePairingStore.getState().request({
          pairingId,
          browser: optionalText(ev.browser),
          version: optionalText(ev.version),
          respond: (approved) => this.sendExtPairingResponse(pairingId, approved),
        });
        return;
      }
      case "ext_pairing_cancel":
        usePairingStore.getState().cancel(text(ev.pairing_id));
        return;
    }
  }

  /**
   * Streamed progress moves the phase and the stall clock only for the run in progress (or an event that
   * names no run): a late event of an ended run must not make an idle agent look busy.
   */
  private markProgress(run: string, phase: "thinking" | "tool" | "responding" | null): void {
    const active = getRuntime(this.agentId).activeRunId;
    if (active === null || (run !== "" && run !== active)) return;
    const s = store();
    s.touchLastToken(this.agentId);
    if (phase !== null) s.setRunPhase(this.agentId, phase);
  }

  /** An approval asked while no run is active (after a cancel) brings its run back as the active one. */
  private ensureApprovalRun(run: string): void {
    if (getRuntime(this.agentId).activeRunId !== null) return;
    const s = store();
    s.addAgentMessage(this.agentId, makeClientId(), run);
    s.setActiveRunId(this.agentId, run);
  }

  private handleDone(run: string, outputText: string): void {
    if (run !== "" && this.failedRuns.delete(run)) return;
    const s = store();
    s.closeOpenParts(this.agentId, run);
    s.finalizeAgentMessage(this.agentId, run, outputText);
    // A late `done` of an older run must not end the run that is active now.
    const active = getRuntime(this.agentId).activeRunId;
    if (run === "" || run === active) {
      s.setActiveRunId(this.agentId, null);
      s.setRunPhase(this.agentId, "idle");
    }
  }

  /** Ends the active run: open parts closed, its text kept as it is, the agent idle. */
  private endRun(run: string): void {
    const s = store();
    s.closeOpenParts(this.agentId, run);
    s.finalizeAgentMessage(this.agentId, run, "");
    s.setActiveRunId(this.agentId, null);
    s.setRunPhase(this.agentId, "idle");
  }

  private failRun(run: string, message: string): void {
    store().appendTextDelta(this.agentId, run, FAILURE_PREFIX + message);
    this.failedRuns.add(run);
    this.endRun(run);
  }

  private handleTaskEvent(run: string, task: TaskRun, ev: DaemonEvent): void {
    switch (ev.type) {
      case "text_delta":
        task.parts.push(text(ev.delta));
        return;
      case "done": {
        this._taskRuns.delete(run);
        const outputText = text(ev.output_text);
        task.resolve({ success: true, output: outputText !== "" ? outputText : task.parts.join("") });
        return;
      }
      case "error":
        this._taskRuns.delete(run);
        task.resolve({ success: false, error: text(ev.message) || RUN_ERROR });
        return;
      // Every other event of a task run is dropped, approval requests included.
    }
  }
}
