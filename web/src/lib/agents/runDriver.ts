import type { AttachmentRef } from "../api/types";
import { makeClientId } from "./clientId";
import { FrameTask } from "./frameScheduler";
import type { RunEvent } from "./runEvents";
import { endRun, failRun, failsRun, reduceRunEvent } from "./runReducer";
import { getRuntime, runtimeAgentIds, updateRuntime } from "./runtimeStore";
import type { AgentRuntime, ApprovalStatus, ConnectionStatus, SuggestionStatus } from "./runtimeTypes";
import * as ops from "./runtimeUpdates";

// The one writer of an agent's conversation. Both connection kinds drive their runs through it (the
// preamble of a sent message, streamed events applied once per frame through the run reducer, ending,
// failing and cancelling a run), and every other feature that changes a chat asks it by a named
// operation: the watchdog gives a run up, "Open in chat" replays stored messages, slash commands add
// notes, Clear empties the chat, a change of account starts every conversation afresh. The connections
// only move bytes; the store only holds the state.

/** A stored message shown again in the chat; `key` is its id in the store it came from. */
export interface StoredChatMessage {
  key: string;
  role: "user" | "agent";
  text: string;
}

/** The line that ends a run whose connection the dashboard closed (the agent stopped or replaced). */
export const RUN_CONNECTION_CLOSED = "the connection to the agent was closed";
/** The line under an answer whose stream closed before the answer's end. */
export const ANSWER_CUT_OFF = "the answer was cut off: its stream closed before the end";

// Note ids count up for the page's life, across all agents, so two notes in one millisecond differ.
let noteCount = 0;

export class RunDriver {
  private queue: RunEvent[] = [];
  /** Runs ended by a failure: whatever they send afterwards (a `done` among it) must not cover the line. */
  private readonly failedRuns = new Set<string>();
  private readonly flushTask = new FrameTask(() => this.flush());

  constructor(readonly agentId: string) {
    this.ensure();
  }

  /**
   * Makes sure the agent has a runtime and a conversation. The agent keeps its conversation across
   * connections; a page reload starts a new one.
   */
  ensure(): void {
    this.update((rt) => (rt.sessionId === null ? ops.setField(rt, "sessionId", makeClientId()) : rt));
  }

  // ---- the conversation -------------------------------------------------------------------------------

  sessionId(): string {
    return getRuntime(this.agentId).sessionId ?? this.newSession();
  }

  newSession(): string {
    const sessionId = makeClientId();
    this.update((rt) => ops.setField(rt, "sessionId", sessionId));
    return sessionId;
  }

  openSession(sessionId: string): void {
    this.update((rt) => ops.setField(rt, "sessionId", sessionId));
  }

  /** Another account's chat is neither shown nor continued: a fresh conversation, the status kept. */
  startConversation(): void {
    this.queue = [];
    this.flushTask.cancel();
    this.failedRuns.clear();
    const sessionId = makeClientId();
    this.update((rt) => ops.startConversation(rt, sessionId));
  }

  /** Empties the chat; the session and a run in progress stay. */
  clear(): void {
    this.flush();
    this.update(ops.clearMessages);
  }

  /** A note of the dashboard's own in the chat (slash commands, the state of the agent); answers its id. */
  addNote(text: string): string {
    this.flush();
    noteCount += 1;
    const id = `sys-${noteCount}-${Date.now()}`;
    this.update((rt, now) => ops.addSystemMessage(rt, id, text, now));
    return id;
  }

  /** A note that no longer holds says what holds now, in its place; false when it is gone (Clear). */
  replaceNote(id: string, text: string): boolean {
    this.flush();
    if (!getRuntime(this.agentId).messages.some((m) => m.id === id)) return false;
    this.update((rt) => ops.replaceSystemText(rt, id, text));
    return true;
  }

  /** Takes a note away that no longer holds. */
  removeNote(id: string): void {
    this.flush();
    this.update((rt) => ops.removeMessage(rt, id));
  }

  /**
   * Shows a stored conversation in place of the chat: each message under `prefix`-key, each answer in the
   * run `prefix`-run-key.
   */
  replay(prefix: string, messages: readonly StoredChatMessage[]): void {
    this.flush();
    this.update((rt, now) => {
      let next = ops.clearMessages(rt);
      for (const m of messages) {
        const id = `${prefix}-${m.key}`;
        if (m.role === "user") {
          next = ops.addUserMessage(next, id, m.text, [], now);
          continue;
        }
        const run = `${prefix}-run-${m.key}`;
        next = ops.finalizeAgentMessage(ops.addAgentMessage(next, id, run, now), run, m.text);
      }
      return next;
    });
  }

  // ---- state the connection reads or sets -------------------------------------------------------------

  /** The run in progress, with every event received so far applied. */
  activeRunId(): string | null {
    this.flush();
    return getRuntime(this.agentId).activeRunId;
  }

  setStatus(status: ConnectionStatus): void {
    this.flush();
    this.update((rt) => ops.setField(rt, "status", status));
  }

  resolveShellApproval(approvalId: string, status: ApprovalStatus): void {
    this.flush();
    this.update((rt) => ops.resolveShellApproval(rt, approvalId, status));
  }

  resolveFsApproval(approvalId: string, status: ApprovalStatus): void {
    this.flush();
    this.update((rt) => ops.resolveFsApproval(rt, approvalId, status));
  }

  resolveSkillSuggestion(suggestionId: string, status: SuggestionStatus): void {
    this.flush();
    this.update((rt) => ops.resolveSkillSuggestion(rt, suggestionId, status));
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

  /** Queues one streamed event; the queue is applied before the next frame is drawn. */
  receive(event: RunEvent): void {
    this.queue.push(event);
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
      const ctx = { now, newId: makeClientId };
      for (const event of events) {
        const run = "run" in event ? event.run : "";
        if (run !== "" && this.failedRuns.has(run)) continue;
        if (failsRun(next, event)) this.failedRuns.add(run);
        next = reduceRunEvent(next, event, ctx);
      }
      return next;
    });
  }

  /** The run's stream ended without its end event: what arrived stays, marked as cut off. */
  finish(run: string): void {
    if (this.activeRunId() === run) this.fail(run, ANSWER_CUT_OFF);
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

  /**
   * Gives the run up without telling the agent (it has gone quiet): the run ends as an end event would
   * end it, open thinking and tool parts closed, the text kept. Nothing happens once it is over.
   */
  abandon(run: string): void {
    if (this.activeRunId() !== run) return;
    this.update((rt, now) => endRun(rt, run, "", now));
  }

  private update(change: (rt: AgentRuntime, now: number) => AgentRuntime): void {
    const now = Date.now();
    updateRuntime(this.agentId, (rt) => change(rt, now));
  }
}

const drivers = new Map<string, RunDriver>();

/** The agent's one driver, made when first asked for; every connection of the agent shares it. */
export function runDriverFor(agentId: string): RunDriver {
  let driver = drivers.get(agentId);
  if (driver === undefined) {
    driver = new RunDriver(agentId);
    drivers.set(agentId, driver);
  }
  return driver;
}

/** Every agent that holds a chat starts afresh (another account signed in). */
export function startEveryConversation(): void {
  for (const agentId of runtimeAgentIds()) runDriverFor(agentId).startConversation();
}

/** Tests only: drivers hold a run's failure marks, which must not outlive the store they were made for. */
export function forgetRunDrivers(): void {
  drivers.clear();
}

/** What both connection kinds share: the agent they serve, its runs, and switching its conversation. */
export abstract class RunConnection {
  readonly agentId: string;
  protected readonly runs: RunDriver;

  constructor(agentId: string) {
    this.agentId = agentId;
    this.runs = runDriverFor(agentId);
    this.runs.ensure();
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
