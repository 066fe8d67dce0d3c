import { useState } from "react";
import { useFocusSuccessor } from "../../../components/useFocusSuccessor";
import type { SkillSuggestionPart } from "../../../lib/agents/runtimeTypes";
import { useAgentConnection } from "../chatScope";

const SKILL_TITLE = "Save this as a skill?";

/** The agent offers to keep what it did as a skill; the answer goes through the agent's connection. */
export function SkillSuggestionCard({ part }: { part: SkillSuggestionPart }) {
  const connection = useAgentConnection();
  const [showSteps, setShowSteps] = useState(false);
  const answer = (accepted: boolean) => connection?.sendSkillSuggestionResponse(part.suggestionId, accepted);
  // An answer given from the keyboard leaves the focus on the card's outcome, not on the page's body.
  const { controls, successor } = useFocusSuccessor();

  return (
    <div className="my-1.5 flex flex-col gap-1.5 rounded-lg border border-cat-purple/40 bg-cat-purple-bg p-2.5">
      <div className="flex items-center gap-1.5">
        <span className="text-cat-purple">✦</span>
        <span className="text-sm font-semibold text-fg">{SKILL_TITLE}</span>
        {part.status === "accepted" && (
          <span ref={successor} tabIndex={-1} className="ml-auto text-xs text-success">
            ✓ Created
          </span>
        )}
        {part.status === "dismissed" && (
          <span ref={successor} tabIndex={-1} className="ml-auto text-xs text-fg-muted">
            Dismissed
          </span>
        )}
      </div>
      <div className="font-mono text-sm">{part.name}</div>
      <div className="text-xs text-fg-muted">{part.description}</div>
      <button
        type="button"
        className="self-start text-xs text-accent hover:underline"
        onClick={() => setShowSteps((s) => !s)}
      >
        {showSteps ? "Hide steps" : "Show steps"}
      </button>
      {showSteps && (
        <pre className="max-h-[12rem] overflow-y-auto whitespace-pre-wrap rounded border border-line bg-surface p-1.5 font-mono text-[11px]">
          {part.instructions}
        </pre>
      )}
      {part.status === "pending" && (
        <div ref={controls} className="flex gap-2">
          <button
            type="button"
            className="rounded bg-accent px-2.5 py-1 text-xs text-fg-on-accent hover:bg-accent-hover"
            onClick={() => answer(true)}
          >
            Create skill
          </button>
          <button
            type="button"
            className="rounded border border-line px-2.5 py-1 text-xs text-fg-muted hover:bg-surface-hover"
            onClick={() => answer(false)}
          >
            Dismiss
          </button>
        </div>
      )}
    </div>
  );
}
