import { useState } from "react";
import type { ThinkingPart } from "../../../lib/agents/runtimeTypes";
import { BrailleSpinner } from "../../../components/BrailleSpinner";
import { formatDuration } from "./toolText";

function thinkingLabel(part: ThinkingPart): string {
  if (!part.done) return "Thinking…";
  return part.duration !== undefined ? `Thought for ${formatDuration(part.duration)}` : "Thinking";
}

/** The model's reasoning: open while it streams, folded away once it is done. */
export function ThinkingBlock({ part }: { part: ThinkingPart }) {
  const [expanded, setExpanded] = useState(!part.done);
  const [wasDone, setWasDone] = useState(part.done);
  if (wasDone !== part.done) {
    setWasDone(part.done);
    if (part.done) setExpanded(false);
  }

  return (
    <div className="my-1">
      <button
        type="button"
        className="collapsible-header"
        aria-expanded={expanded}
        onClick={() => setExpanded((e) => !e)}
      >
        <span className="text-[10px]">{expanded ? "▼" : "▶"}</span>
        {!part.done && <BrailleSpinner className="text-fg-muted" />}
        <span className="italic">{thinkingLabel(part)}</span>
      </button>
      {expanded && (
        <div
          className="collapsible-body max-h-[12rem] overflow-y-auto whitespace-pre-wrap break-words italic"
          style={{
            maskImage: "linear-gradient(to bottom, black 80%, transparent 100%)",
            WebkitMaskImage: "linear-gradient(to bottom, black 80%, transparent 100%)",
          }}
        >
          {part.content || <span className="text-fg-faint">…</span>}
        </div>
      )}
    </div>
  );
}
