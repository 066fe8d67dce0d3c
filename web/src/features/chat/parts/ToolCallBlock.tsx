import { useState } from "react";
import type { ToolCallPart } from "../../../lib/agents/runtimeTypes";
import { BrailleSpinner } from "../../../components/BrailleSpinner";
import { clipResult, formatDuration, prettyArguments, summariseArguments, toolDisplayName } from "./toolText";

function toolLabel(part: ToolCallPart): string {
  const name = toolDisplayName(part.toolName);
  if (!part.done) return `Running ${name}…`;
  const summary = summariseArguments(part.arguments);
  let label = `Used ${name}`;
  if (summary) label += ` · ${summary}`;
  if (part.duration !== undefined) label += ` (${formatDuration(part.duration)})`;
  return label;
}

const BOX = "overflow-y-auto whitespace-pre-wrap break-all rounded bg-surface p-1.5 font-mono";

/** One tool call: folded at first; its arguments and result side by side when opened. */
export function ToolCallBlock({ part }: { part: ToolCallPart }) {
  const [expanded, setExpanded] = useState(false);
  const hasArgs = !!part.arguments;
  const showResult = part.result !== undefined || !part.done;

  return (
    <div className="my-1">
      <button
        type="button"
        className="collapsible-header"
        aria-expanded={expanded}
        onClick={() => setExpanded((e) => !e)}
      >
        <span className="text-[10px]">{expanded ? "▼" : "▶"}</span>
        <span className="text-cat-yellow">⚙</span>
        {!part.done && <BrailleSpinner className="text-warn" />}
        <span className="font-mono">{toolLabel(part)}</span>
        {part.done && <span className="text-[10px] text-success">✓</span>}
      </button>
      {expanded && (
        <div className="collapsible-body flex gap-2 text-[11px]">
          {hasArgs && (
            <div className="min-w-0 flex-1">
              <div className="mb-0.5 text-fg-muted">Args</div>
              <pre className={`${BOX} max-h-[9rem] text-cat-lightblue`}>{prettyArguments(part.arguments!)}</pre>
            </div>
          )}
          {showResult && (
            <div className="min-w-0 flex-1">
              <div className="mb-0.5 text-fg-muted">Result</div>
              {part.result !== undefined ? (
                <pre className={`${BOX} max-h-[9rem] text-cat-orange`}>{clipResult(part.result)}</pre>
              ) : (
                <div className="italic text-fg-muted">Running…</div>
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
