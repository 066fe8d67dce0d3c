import type { AttachmentRef } from "../api/types";
import { makeClientId } from "./clientId";
import { FrameTask } from "./frameScheduler";
import { endRun, failRun, failsRun, reduceRunEvent, type RunEvent } from "./runReducer";
import {
  getRuntime,
  useAgentRuntimeStore,
  type AgentRuntime,
  type ApprovalStatus,
  type ConnectionStatus,
  type SuggestionStatus,
} from "./runtimeStore";
import * as ops from "./runtimeUpdates";

// The run lifecycle that both connection kinds share: the agent's conversation (its session id lives in
// the runtime store), the preamble of a sent message, streamed events applied once per frame through the
// run reducer, and ending, failing and cancelling a run. The connections only move bytes.

const store = () => useAgentRuntimeStore.getState();

interface QueuedEvent {
  run: string;
  event: RunEvent;
}

export class RunDriver {
  private queue: QueuedEvent[] = [];
  /** Runs ended by a failure: whatever they send afterwards (a `done` among it) must not cover the line. */
  private readonly failedRuns = new Set<string>();
  private readonly flushTask = new FrameTask(() => this.flush());

  constructor(
    readonly agentId: string,
    private readonly kind: "local" | "remote",
  ) {
    store().ensureRuntime(agentId);
    // The agent keeps its conversation across connections; a page reload starts a new one.
    if (getRuntime(agentId).sessionId === null) store().setSessionId(agentId, makeClientId());
  }

  // ---- the conversation -------------------------------------------------------------------------------

  sessionId(): string {
    const sessionId = getRuntime(this.agentId).sessionId;
    if (sessionId !== null) return sessionId;
    // The runtime was removed meanwhile: the conversation starts afresh.
    return this.newSession();
  }

  newSession(): string {
    const sessionId = makeClientId();
    store().setSessionId(this.agentId, sessionId);
    return sessionId;
  }

  openSession(sessionId: string): void {
    store().setSessionId(this.agentId, sessionId);
  }

  // ---- state the connection reads or sets -------------------------------------------------------------

  /** The run in progress, with every event received so far applied. */
  activeRunId(): string | null {
    this.flush();
    return getRuntime(this.agentId).activeRunId;
  }

  setStatus(status: ConnectionStatus): void {
    this.flush();
    store().setStatus(this.agentId, status);
  }

  resolveShellApproval(approvalId: string, status: ApprovalStatus): void {
    this.flush();
    store().resolveShellApproval(this.agentId, approvalId, status);
  }

  resolveFsApproval(approvalId: string, status: ApprovalStatus): void {
    this.flush();
    store().resolveFsApproval(this.agentId, approvalId, status);
  }

  resolveSkillSuggestion(suggestionId: string, status: SuggestionStatus): void {
    this.flush();
    store().resolveSkillSuggestion(this.agentId, suggestionId, status);
  }

  // ---- a run's life ------------------------------------------------------------------------------------

  /** The user's message and an empty answer; the new run is active and thinking. Answers its run id. */
  begin(text: string, attachments?: readonly AttachmentRef[]): string {
    this.flush();
    const run = makeClientId();
    this.update((rt, now) => {
      let next = ops.addUserMessage(rt, makeClientId(), text, attachments ?? [], now);
      next = ops.addAgentMessage(next, makeClientId(), run, now);
      next = ops.setField(next, "activeRunId", run);
      next = ops.setField(next, "lastTokenAt", now);
      return ops.setField(next, "runPhase", "thinking");
    });
    return run;
  }

  /** Queues one streamed event of `run`; the queue is applied before the next frame is drawn. */
  receive(run: string, event: RunEvent): void {
    this.queue.push({ run, event });
    if (this.queue.length === 1) this.flushTask.request();
  }

  /** Applies every queued event in one store update. */
  flush(): void {
    this.flushTask.cancel();
    if (this.queue.length === 0) return;
    const events = this.queue;
    this.queue = [];
    this.update((rt, now) => {
      let next = rt;
      for (const { run, event } of events) {
        if (run !== "" && this.failedRuns.has(run)) continue;
        const ctx = { kind: this.kind, run, now, newId: makeClientId };
        if (failsRun(next, event, ctx)) this.failedRuns.add(run);
        next = reduceRunEvent(next, event, ctx);
      }
      return next;
    });
  }

  /** The run's stream ended without its end event: the streamed text stays and the run ends. */
  finish(run: string): void {
    this.flush();
    if (getRuntime(this.agentId).activeRunId !== run) return;
    this.update((rt, now) => endRun(rt, run, "", now));
  }

  /** Ends the run with a failure line; a failed run ignores what it sends afterwards. */
  fail(run: string, message: string): void {
    this.flush();
    if (this.failedRuns.has(run)) return;
    this.failedRuns.add(run);
    this.update((rt, now) => failRun(rt, run, message, now));
  }

  /**
   * Stop: ends the run in progress here and now (open parts closed, its text kept, the agent idle),
   * whether or not the agent can be told. Answers the run that was ended, or null.
   */
  cancel(): string | null {
    this.flush();
    const run = getRuntime(this.agentId).activeRunId;
    this.update((rt, now) => {
      const ended = run === null ? rt : endRun(rt, run, "", now);
      return ops.setField(ended, "runPhase", "idle");
    });
    return run;
  }

  private update(change: (rt: AgentRuntime, now: number) => AgentRuntime): void {
    const now = Date.now();
    store().updateRuntime(this.agentId, (rt) => change(rt, now));
  }
}

/** What both connection kinds share: the agent they serve, its runs, and switching its conversation. */
export abstract class RunConnection {
  readonly agentId: string;
  protected readonly runs: RunDriver;

  constructor(agentId: string, kind: "local" | "remote") {
    this.agentId = agentId;
    this.runs = new RunDriver(agentId, kind);
  }

  getSessionId(): string {
    return this.runs.sessionId();
  }

  newSession(): string {
    return this.runs.newSession();
  }

  openSession(sessionId: string): void {
    this.runs.openSession(sessionId);
  }
}
