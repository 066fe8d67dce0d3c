import { useEffect, useRef, useState } from "react";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { ChatMessage } from "../../lib/agents/runtimeTypes";
import { PROSE } from "./markdown/AgentMarkdown";
import { useAgentId, useAgentRuntime } from "./chatScope";

const PROSE_CLASS = PROSE.split(" ")[0];
/**
 * How long an answer stays in the live region once said. Screen readers take it in when it is added; it
 * goes afterwards so that reading the panel does not meet the answer twice.
 */
export const ANNOUNCED_MS = 10_000;

/** What a finished answer says: its drawn text where the list shows it, else its text parts as written. */
function answerText(message: ChatMessage): string {
  const drawn = [...document.querySelectorAll("[data-message-id]")].find(
    (e) => e.getAttribute("data-message-id") === message.id,
  );
  const blocks = drawn === undefined ? [] : [...drawn.querySelectorAll<HTMLElement>(`.${PROSE_CLASS}`)];
  const parts = blocks.length > 0 ? blocks.map((b) => b.innerText ?? b.textContent ?? "") : null;
  const texts = parts ?? message.parts.flatMap((p) => (p.type === "text" ? [p.content] : []));
  return texts
    .map((t) => t.trim())
    .filter((t) => t !== "")
    .join("\n\n");
}

/**
 * Tells a screen reader the agent's answer once its run has ended, in a polite live region: the whole
 * answer once, not every piece as it streams in.
 */
export function AnswerAnnouncer() {
  const agentId = useAgentId();
  const activeRunId = useAgentRuntime((rt) => rt.activeRunId);
  const cleared = useAgentRuntime((rt) => rt.messages.length === 0);
  const previous = useRef(activeRunId);
  const [said, setSaid] = useState<{ runId: string; text: string } | null>(null);

  useEffect(() => {
    const ended = previous.current;
    previous.current = activeRunId;
    if (ended === null || ended === activeRunId) return;
    const { messages } = selectRuntime(useAgentRuntimeStore.getState(), agentId);
    const answer = messages.find((m) => m.role === "agent" && m.runId === ended);
    const text = answer === undefined ? "" : answerText(answer);
    if (text !== "") setSaid({ runId: ended, text });
  }, [agentId, activeRunId]);

  // A chat that is cleared takes its announcement with it.
  const [wasCleared, setWasCleared] = useState(cleared);
  if (wasCleared !== cleared) {
    setWasCleared(cleared);
    if (cleared) setSaid(null);
  }

  useEffect(() => {
    if (said === null) return;
    const timer = setTimeout(() => setSaid(null), ANNOUNCED_MS);
    return () => clearTimeout(timer);
  }, [said]);

  return (
    <div aria-live="polite" className="sr-only" data-testid="answer-announcer">
      {/* A new element per answer, so the same words twice are still read twice. */}
      {said !== null && !cleared && <p key={said.runId}>{said.text}</p>}
    </div>
  );
}
