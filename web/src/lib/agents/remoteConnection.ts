import type { AttachmentRef, TaskRunResult } from "../api/types";
import { makeClientId } from "./clientId";
import type { AgentConnection, ConnectionConfig } from "./connection";
import { ConnectionRegistry } from "./connectionRegistry";
import { count, text } from "./eventFields";
import { FAILURE_PREFIX, RUN_ERROR } from "./localConnection";
import { useModelStore } from "./modelStore";
import { applyPartEvent } from "./partEvents";
import { getRuntime, useAgentRuntimeStore, type RunPhase } from "./runtimeStore";
import { errorText } from "../format/errorText";
import { readEventStream, type StreamEvent } from "../stream/readEventStream";
import {
  chatRequestFailedText,
  remoteChatBody,
  remoteChatHeaders,
  remoteChatToken,
  remoteChatUrl,
} from "./remoteChatRequest";

export const REMOTE_TASK_RUN_ERROR = "remote task runs are dispatched server-side";

/** One conversation per remote agent for the life of the page, apart from the local connections' map. */
export const remoteSessionIds = new Map<string, string>();

const store = () => useAgentRuntimeStore.getState();

/**
 * Chat with a cloud-run agent: no standing link, one streamed request per message. Each request keeps
 * its own run id and cancel handle, so a late answer to an older request only touches its own run.
 */
export class RemoteAgentConnection implements AgentConnection {
  readonly kind = "remote" as const;
  readonly agentId: string;
  currentSessionId: string;
  /** The cancel handle of the request most recently sent and still running. */
  abort: AbortController | null = null;

  constructor(agentId: string) {
    this.agentId = agentId;
    store().ensureRuntime(agentId);
    let sessionId = remoteSessionIds.get(agentId);
    if (sessionId === undefined) {
      sessionId = makeClientId();
      remoteSessionIds.set(agentId, sessionId);
    }
    this.currentSessionId = sessionId;
    store().setSessionId(agentId, sessionId);
  }

  getConn(): ConnectionConfig {
    return { url: remoteChatUrl(this.agentId), token: remoteChatToken() };
  }

  getSessionId(): string {
    return this.currentSessionId;
  }

  newSession(): string {
    const sessionId = makeClientId();
    this.currentSessionId = sessionId;
    remoteSessionIds.set(this.agentId, sessionId);
    store().setSessionId(this.agentId, sessionId);
    return sessionId;
  }

  openSession(sessionId: string): void {
    this.currentSessionId = sessionId;
    store().setSessionId(this.agentId, sessionId);
  }

  /** No network is involved: the agent is reachable whenever the gateway is. */
  connect(): void {
    store().setStatus(this.agentId, "connected");
  }

  /** Aborts the running request silently; its run stays active until the composer's watchdog ends it. */
  disconnect(): void {
    this.abort?.abort();
    this.abort = null;
    store().setStatus(this.agentId, "disconnected");
  }

  updateConfig(_config: ConnectionConfig): void {
    this.connect();
  }

  sendMessage(message: string, attachments?: AttachmentRef[]): void {
    const run = makeClientId();
    const s = store();
    s.addUserMessage(this.agentId, makeClientId(), message, attachments);
    s.addAgentMessage(this.agentId, makeClientId(), run);
    s.setActiveRunId(this.agentId, run);
    s.touchLastToken(this.agentId);
    s.setRunPhase(this.agentId, "thinking");
    void this.stream(run, message, attachments);
  }

  runTask(_taskKey: string, _prompt: string): Promise<TaskRunResult> {
    return Promise.resolve({ success: false, error: REMOTE_TASK_RUN_ERROR });
  }

  /** Stops the reply locally; nothing is sent to the gateway. */
  sendCancel(): void {
    this.abort?.abort();
    this.abort = null;
    const s = store();
    const run = getRuntime(this.agentId).activeRunId;
    if (run !== null) {
      s.finalizeAgentMessage(this.agentId, run, "");
      s.setActiveRunId(this.agentId, null);
    }
    s.setRunPhase(this.agentId, "idle");
  }

  sendShellApprovalResponse(): void {
    // Approvals are not available for cloud-run agents.
  }

  sendFsApprovalResponse(): void {
    // Approvals are not available for cloud-run agents.
  }

  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void {
    store().resolveSkillSuggestion(this.agentId, suggestionId, accepted ? "accepted" : "dismissed");
  }

  // ---- one request ---------------------------------------------------------------------------------

  private async stream(run: string, message: string, attachments: AttachmentRef[] | undefined): Promise<void> {
    const controller = new AbortController();
    this.abort = controller;
    let ended = false;
    try {
      const response = await fetch(remoteChatUrl(this.agentId), {
        method: "POST",
        headers: remoteChatHeaders(),
        body: remoteChatBody(message, this.currentSessionId, useModelStore.getState().selectedModel, attachments),
        signal: controller.signal,
      });
      if (!response.ok || response.body === null) {
        const body = await response.text().catch(() => "");
        this.failRun(run, chatRequestFailedText(response.status, body));
        return;
      }
      await readEventStream(response.body, (event) => {
        // After an error event the run is over; a later `done` must not replace the failure line.
        if (!ended) ended = this.applyEvent(run, event);
      });
      if (!ended && getRuntime(this.agentId).activeRunId === run) this.endRun(run, "");
    } catch (error) {
      if (!controller.signal.aborted) this.failRun(run, errorText(error));
    } finally {
      if (this.abort === controller) this.abort = null;
    }
  }

  /** Applies one event to the request's run, whatever run id the event carries; true once the run failed. */
  private applyEvent(run: string, event: StreamEvent): boolean {
    const agent = this.agentId;
    if (applyPartEvent(agent, run, event, (phase) => this.markProgress(run, phase))) return false;
    const s = store();
    switch (event.type) {
      case "token_usage":
        // The gateway's context window is not read: the runtime keeps its own.
        s.setTokenUsage(agent, {
          promptTokens: count(event.prompt_tokens),
          completionTokens: count(event.completion_tokens),
          totalTokens: count(event.total_tokens),
          contextWindow: getRuntime(agent).tokenUsage.contextWindow,
        });
        break;
      case "done":
        this.endRun(run, text(event.output_text));
        break;
      case "error":
        this.failRun(run, text(event.message) || RUN_ERROR);
        return true;
    }
    return false;
  }

  /**
   * The phase and the stall clock follow only the run in progress: a late event of an older request
   * must not make the agent look busy or keep a newer run alive.
   */
  private markProgress(run: string, phase: RunPhase | null): void {
    if (getRuntime(this.agentId).activeRunId !== run) return;
    store().touchLastToken(this.agentId);
    if (phase !== null) store().setRunPhase(this.agentId, phase);
  }

  /** Ends the run's message; the agent goes idle only when this run is still the one in progress. */
  private endRun(run: string, finalText: string): void {
    const s = store();
    s.finalizeAgentMessage(this.agentId, run, finalText);
    if (getRuntime(this.agentId).activeRunId !== run) return;
    s.setActiveRunId(this.agentId, null);
    s.setRunPhase(this.agentId, "idle");
  }

  private failRun(run: string, message: string): void {
    store().appendTextDelta(this.agentId, run, FAILURE_PREFIX + message);
    this.endRun(run, "");
  }
}

/**
 * The agent's remote connection, reconnected when registered; otherwise a new one replaces whatever
 * the registry holds for the agent (a local connection is disconnected).
 */
export function ensureRemoteConnection(agentId: string): RemoteAgentConnection {
  const existing = ConnectionRegistry.getConnection(agentId);
  if (existing instanceof RemoteAgentConnection) {
    existing.connect();
    return existing;
  }
  return ConnectionRegistry.replaceConnection(agentId, new RemoteAgentConnection(agentId)) as RemoteAgentConnection;
}
