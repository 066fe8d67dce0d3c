// The streamed events that build a run's message parts (thinking, text, tool calls and their results):
// the daemon's socket and the gateway's chat stream send them alike.
import { argumentsText, text, toolOutputText } from "./eventFields";
import { useAgentRuntimeStore, type RunPhase } from "./runtimeStore";

/**
 * Applies one part event to the agent's run; false for an event of any other type. `markProgress` is the
 * connection's own rule for which runs the phase and the stall clock follow.
 */
export function applyPartEvent(
  agent: string,
  run: string,
  event: Record<string, unknown>,
  markProgress: (phase: Exclude<RunPhase, "idle"> | null) => void,
): boolean {
  const s = useAgentRuntimeStore.getState();
  switch (event.type) {
    case "thinking_delta":
      markProgress("thinking");
      s.appendThinkingDelta(agent, run, text(event.delta));
      return true;
    case "thinking_done":
      s.finalizeThinking(agent, run);
      return true;
    case "text_delta":
      markProgress("responding");
      s.appendTextDelta(agent, run, text(event.delta));
      return true;
    case "tool_start": {
      markProgress("tool");
      const toolName = text(event.tool_name);
      s.addToolCall(agent, run, toolName, text(event.call_id) || toolName, argumentsText(event.arguments));
      return true;
    }
    case "tool_result":
      markProgress(null);
      s.setToolResult(agent, run, text(event.call_id) || text(event.tool_name), toolOutputText(event.output));
      return true;
    default:
      return false;
  }
}
