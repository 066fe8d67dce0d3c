import type { AttachmentRef, TaskRunResult } from "../api/types";
import { errorText } from "../format/errorText";
import { GatewayUnreachableError } from "../gateway/errors";
import { readEventStream } from "../stream/readEventStream";
import { isLocalFile, type AgentConnection, type ConnectionConfig, type MessageAttachment } from "./connection";
import { ConnectionRegistry } from "./connectionRegistry";
import { useModelStore } from "./modelStore";
import {
  chatRequestFailedText,
  remoteChatBody,
  remoteChatHeaders,
  remoteChatOrigin,
  remoteChatToken,
  remoteChatUrl,
} from "./remoteChatRequest";
import { RUN_CONNECTION_CLOSED, RunConnection } from "./runDriver";
import { readRemoteEvent } from "./runEvents";
import { RUN_ERROR } from "./runReducer";

const REMOTE_TASK_RUN_ERROR = "remote task runs are dispatched server-side";
/** The text of a message that carries only files. */
export const FILES_ONLY_MESSAGE = "(attached files)";

/**
 * Chat with a cloud-run agent: no standing link, one streamed request per message. Each request keeps
 * its own run id and cancel handle, so a late answer to an older request only touches its own run.
 */
export class RemoteAgentConnection extends RunConnection implements AgentConnection {
  readonly kind = "remote" as const;
  /** The cancel handle of the request most recently sent and still running. */
  private abort: AbortController | null = null;

  constructor(agentId: string) {
    super(agentId);
  }

  getConn(): ConnectionConfig {
    return { url: remoteChatUrl(this.agentId), token: remoteChatToken() };
  }

  /** No network is involved: the agent is reachable whenever the gateway is. */
  connect(): void {
    this.runs.setStatus("connected");
  }

  /**
   * Aborts the running request; its run ends here with a line saying why, since nothing more of it can
   * arrive (the agent stopped, or its connection replaced).
   */
  disconnect(): void {
    const running = this.abort !== null;
    this.abort?.abort();
    this.abort = null;
    const run = this.runs.activeRunId();
    if (running && run !== null) this.runs.fail(run, RUN_CONNECTION_CLOSED);
    this.runs.setStatus("disconnected");
  }

  updateConfig(_config: ConnectionConfig): void {
    this.connect();
  }

  /** Uploaded files go as references (paths on this machine cannot reach the cloud); none is left out. */
  sendMessage(text: string, attachments: readonly MessageAttachment[] = []): void {
    const refs = attachments.filter((a): a is AttachmentRef => !isLocalFile(a));
    if (text === "" && refs.length === 0) return;
    const message = text || FILES_ONLY_MESSAGE;
    const sent = refs.length > 0 ? refs : undefined;
    const run = this.runs.begin(message, sent);
    void this.stream(run, message, sent);
  }

  runTask(_taskKey: string, _prompt: string): Promise<TaskRunResult> {
    return Promise.resolve({ success: false, error: REMOTE_TASK_RUN_ERROR });
  }

  /** Stops the reply here: the request is aborted and the run ends; nothing is sent to the gateway. */
  sendCancel(): void {
    this.abort?.abort();
    this.abort = null;
    this.runs.cancel();
  }

  /** Approvals are not available for cloud-run agents: the card stays as it is. */
  sendShellApprovalResponse(_approvalId: string, _runId: string, _approved: boolean): void {}

  sendFsApprovalResponse(_approvalId: string, _runId: string, _approved: boolean, _remember?: boolean): void {}

  sendSkillSuggestionResponse(suggestionId: string, accepted: boolean): void {
    this.runs.resolveSkillSuggestion(suggestionId, accepted ? "accepted" : "dismissed");
  }

  // ---- one request ---------------------------------------------------------------------------------

  private async stream(run: string, message: string, attachments: readonly AttachmentRef[] | undefined): Promise<void> {
    const controller = new AbortController();
    this.abort = controller;
    const origin = remoteChatOrigin();
    try {
      // A request that gets no answer at all is said in the words every page uses for it, not the engine's
      // own ("Load failed", "Failed to fetch").
      const response = await fetch(remoteChatUrl(this.agentId), {
        method: "POST",
        headers: remoteChatHeaders(),
        body: remoteChatBody(message, this.runs.sessionId(), useModelStore.getState().selectedModel, attachments),
        signal: controller.signal,
      }).catch((cause: unknown) => {
        throw new GatewayUnreachableError(origin, cause);
      });
      if (!response.ok || response.body === null) {
        const body = await response.text().catch(() => "");
        this.runs.fail(run, chatRequestFailedText(response.status, body));
        return;
      }
      await readEventStream(response.body, (raw) => {
        const event = readRemoteEvent(raw, run);
        if (event === null) return;
        // An error of the stream is its request's failure, whether or not the run is still the current one.
        if (event.type === "error") this.runs.fail(run, event.message || RUN_ERROR);
        else this.runs.receive(event);
      });
      // A stream that closes without its end event has not said all: the answer is marked as cut off.
      this.runs.finish(run);
    } catch (error) {
      if (!controller.signal.aborted) this.runs.fail(run, errorText(error));
    } finally {
      if (this.abort === controller) this.abort = null;
    }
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
