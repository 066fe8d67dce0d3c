import type { RunEvent } from "./runEvents";
import type { AgentRuntime, RunPhase } from "./runtimeTypes";
import * as ops from "./runtimeUpdates";

// How a streamed agent event changes the agent's runtime: one pure function for the daemon's socket and
// the gateway's chat stream alike. The transports only decide which run an event belongs to.

export interface RunEventContext {
  now: number;
  /** Ids for the agent messages an event may start. */
  newId(): string;
}

export const RUN_ERROR = "run error";
/** Line appended to an agent's text when its run fails; the message follows. */
const FAILURE_PREFIX = "\n\n⚠ ";

/**
 * The phase and the stall clock follow the run in progress (or, with none, the run that ended last) and
 * events that name no run; a late event of an older run must not make the agent look busy.
 */
function isCurrentRun(rt: AgentRuntime, run: string): boolean {
  return run === "" || run === (rt.activeRunId ?? ops.latestRunId(rt));
}

function progress(rt: AgentRuntime, run: string, now: number, phase: Exclude<RunPhase, "idle"> | null): AgentRuntime {
  if (!isCurrentRun(rt, run)) return rt;
  const touched = ops.setField(rt, "lastTokenAt", now);
  return phase === null ? touched : ops.setField(touched, "runPhase", phase);
}

/** A part added to a run that is over is closed at once: an ended run shows no spinner. */
function settleEndedRun(rt: AgentRuntime, run: string, now: number): AgentRuntime {
  return run !== "" && rt.activeRunId !== run ? ops.closeOpenParts(rt, run, now) : rt;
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

/**
 * Whether the event ends its run with a failure: an error of the run in progress. The driver drops
 * whatever that run sends afterwards. (A refused token is no run's failure: it only marks the status.)
 */
export function failsRun(rt: AgentRuntime, event: RunEvent): boolean {
  return event.type === "error" && event.run !== "" && event.run === rt.activeRunId;
}

/** An approval asked while no run is active (after a cancel or the watchdog) brings its run back. */
function reopenRun(rt: AgentRuntime, run: string, ctx: RunEventContext): AgentRuntime {
  if (rt.activeRunId !== null) return rt;
  return ops.setField(ops.addAgentMessage(rt, ctx.newId(), run, ctx.now), "activeRunId", run);
}

export function reduceRunEvent(rt: AgentRuntime, event: RunEvent, ctx: RunEventContext): AgentRuntime {
  const { now } = ctx;
  switch (event.type) {
    case "thinking_delta": {
      const { run } = event;
      return settleEndedRun(
        ops.appendThinkingDelta(progress(rt, run, now, "thinking"), run, event.delta, now),
        run,
        now,
      );
    }
    case "thinking_done":
      return ops.finalizeThinking(rt, event.run, now);
    case "text_delta":
      return ops.appendTextDelta(progress(rt, event.run, now, "responding"), event.run, event.delta);
    case "tool_start": {
      const { run } = event;
      const started = ops.addToolCall(
        progress(rt, run, now, "tool"),
        run,
        event.toolName,
        event.callId,
        event.arguments,
        now,
      );
      return settleEndedRun(started, run, now);
    }
    case "tool_result":
      return ops.setToolResult(progress(rt, event.run, now, null), event.run, event.callId, event.output, now);
    case "token_usage":
      return {
        ...rt,
        tokenUsage: {
          promptTokens: event.promptTokens,
          completionTokens: event.completionTokens,
          totalTokens: event.totalTokens,
          contextWindow: event.contextWindow ?? rt.tokenUsage.contextWindow,
        },
      };
    case "done":
      return endRun(rt, event.run, event.outputText, now);
    case "error":
      return failsRun(rt, event) ? failRun(rt, event.run, event.message || RUN_ERROR, now) : rt;
    case "authenticated":
      return ops.setField(rt, "status", "connected");
    case "unauthorized":
      return ops.setField(rt, "status", "error");
    case "shell_approval_request": {
      const { run } = event;
      const asked = ops.addShellApproval(reopenRun(rt, run, ctx), run, event.approvalId, event.command, event.message);
      return progress(asked, run, now, "tool");
    }
    case "fs_approval_request": {
      const { run } = event;
      const asked = ops.addFsApproval(
        reopenRun(rt, run, ctx),
        run,
        event.approvalId,
        event.operation,
        event.path,
        event.message,
      );
      return progress(asked, run, now, "tool");
    }
    case "skill_suggestion": {
      // The suggestion joins its run's message; without one it starts one, leaving the active run alone.
      const { run } = event;
      const base = ops.hasRunMessage(rt, run) ? rt : ops.addAgentMessage(rt, ctx.newId(), run, now);
      return ops.addSkillSuggestion(base, run, event.suggestionId, event.name, event.description, event.instructions);
    }
  }
}
