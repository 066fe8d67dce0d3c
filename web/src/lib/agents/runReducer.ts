import { argumentsText, count, text, toolOutputText } from "./eventFields";
import type { AgentRuntime, RunPhase } from "./runtimeStore";
import * as ops from "./runtimeUpdates";

// How a streamed agent event changes the agent's runtime: one pure function for the daemon's socket and
// the gateway's chat stream alike. The transports only decide which run an event belongs to.

/** One event as the daemon or the gateway sends it; told apart by `type`. */
export type RunEvent = Readonly<Record<string, unknown>>;

export interface RunEventContext {
  /** Local events may also carry the connection's status, approvals and skill suggestions. */
  kind: "local" | "remote";
  /** The run the event belongs to; "" when it names none. */
  run: string;
  now: number;
  /** Ids for the agent messages an event may start. */
  newId(): string;
}

export const RUN_ERROR = "run error";
/** Line appended to an agent's text when its run fails; the message follows. */
export const FAILURE_PREFIX = "\n\n⚠ ";

/**
 * The phase and the stall clock follow the run in progress (or, with none, the run that ended last) and
 * events that name no run; a late event of an older run must not make the agent look busy.
 */
function isCurrentRun(rt: AgentRuntime, run: string): boolean {
  return run === "" || run === (rt.activeRunId ?? ops.latestRunId(rt));
}

function progress(rt: AgentRuntime, ctx: RunEventContext, phase: Exclude<RunPhase, "idle"> | null): AgentRuntime {
  if (!isCurrentRun(rt, ctx.run)) return rt;
  const touched = ops.setField(rt, "lastTokenAt", ctx.now);
  return phase === null ? touched : ops.setField(touched, "runPhase", phase);
}

/** A part added to a run that is over is closed at once: an ended run shows no spinner. */
function settleEndedRun(rt: AgentRuntime, ctx: RunEventContext): AgentRuntime {
  return ctx.run !== "" && rt.activeRunId !== ctx.run ? ops.closeOpenParts(rt, ctx.run, ctx.now) : rt;
}

/** Ends the run's message (open parts closed, the final text in place); the agent idles if it was current. */
export function endRun(rt: AgentRuntime, run: string, finalText: string, now: number): AgentRuntime {
  let next = ops.closeOpenParts(rt, run, now);
  next = ops.finalizeAgentMessage(next, run, finalText);
  if (run !== "" && next.activeRunId !== run) return next;
  return ops.setField(ops.setField(next, "activeRunId", null), "runPhase", "idle");
}

/** Ends the run with a failure line after its text; the line stays the message's last words. */
export function failRun(rt: AgentRuntime, run: string, message: string, now: number): AgentRuntime {
  return endRun(ops.appendTextDelta(rt, run, FAILURE_PREFIX + message), run, "", now);
}

/** Whether the event ends its run with a failure; the connections drop whatever that run sends later. */
export function failsRun(rt: AgentRuntime, event: RunEvent, ctx: Pick<RunEventContext, "kind" | "run">): boolean {
  if (event.type !== "error") return false;
  if (ctx.kind === "remote") return true;
  // The daemon also reports a refused token this way; only an error of the run in progress ends it.
  return event.code !== "unauthorized" && ctx.run !== "" && ctx.run === rt.activeRunId;
}

/** An approval asked while no run is active (after a cancel or the watchdog) brings its run back. */
function reopenRun(rt: AgentRuntime, ctx: RunEventContext): AgentRuntime {
  if (rt.activeRunId !== null) return rt;
  return ops.setField(ops.addAgentMessage(rt, ctx.newId(), ctx.run, ctx.now), "activeRunId", ctx.run);
}

export function reduceRunEvent(rt: AgentRuntime, event: RunEvent, ctx: RunEventContext): AgentRuntime {
  const { run, now } = ctx;
  switch (event.type) {
    case "thinking_delta":
      return settleEndedRun(ops.appendThinkingDelta(progress(rt, ctx, "thinking"), run, text(event.delta), now), ctx);
    case "thinking_done":
      return ops.finalizeThinking(rt, run, now);
    case "text_delta":
      return ops.appendTextDelta(progress(rt, ctx, "responding"), run, text(event.delta));
    case "tool_start": {
      const toolName = text(event.tool_name);
      const callId = text(event.call_id) || toolName;
      const started = ops.addToolCall(
        progress(rt, ctx, "tool"),
        run,
        toolName,
        callId,
        argumentsText(event.arguments),
        now,
      );
      return settleEndedRun(started, ctx);
    }
    case "tool_result": {
      const callId = text(event.call_id) || text(event.tool_name);
      return ops.setToolResult(progress(rt, ctx, null), run, callId, toolOutputText(event.output), now);
    }
    case "token_usage":
      return {
        ...rt,
        tokenUsage: {
          promptTokens: count(event.prompt_tokens),
          completionTokens: count(event.completion_tokens),
          totalTokens: count(event.total_tokens),
          // The gateway's context window is not read: a remote agent's runtime keeps its own.
          contextWindow:
            ctx.kind === "local"
              ? count(event.context_window, rt.tokenUsage.contextWindow)
              : rt.tokenUsage.contextWindow,
        },
      };
    case "done":
      return endRun(rt, run, text(event.output_text), now);
    case "error":
      if (ctx.kind === "local" && event.code === "unauthorized") return ops.setField(rt, "status", "error");
      return failsRun(rt, event, ctx) ? failRun(rt, run, text(event.message) || RUN_ERROR, now) : rt;
  }
  return ctx.kind === "local" ? reduceDaemonEvent(rt, event, ctx) : rt;
}

/** Events only a local daemon sends. */
function reduceDaemonEvent(rt: AgentRuntime, event: RunEvent, ctx: RunEventContext): AgentRuntime {
  const { run } = ctx;
  switch (event.type) {
    case "ack":
      return event.message === "authenticated" ? ops.setField(rt, "status", "connected") : rt;
    case "shell_approval_request": {
      const asked = ops.addShellApproval(
        reopenRun(rt, ctx),
        run,
        text(event.approval_id),
        text(event.command),
        text(event.message),
      );
      return progress(asked, ctx, "tool");
    }
    case "fs_approval_request": {
      const asked = ops.addFsApproval(
        reopenRun(rt, ctx),
        run,
        text(event.approval_id),
        text(event.operation),
        text(event.path),
        text(event.message),
      );
      return progress(asked, ctx, "tool");
    }
    case "skill_suggestion": {
      // The suggestion joins its run's message; without one it starts one, leaving the active run alone.
      const base = ops.hasRunMessage(rt, run) ? rt : ops.addAgentMessage(rt, ctx.newId(), run, ctx.now);
      return ops.addSkillSuggestion(
        base,
        run,
        text(event.suggestion_id),
        text(event.name),
        text(event.description),
        text(event.instructions),
      );
    }
  }
  return rt;
}
