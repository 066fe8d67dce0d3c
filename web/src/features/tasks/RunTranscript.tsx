import { useState } from "react";
import type { TaskRunMessage } from "../../lib/api/types";
import { EMPTY_CONTENT, TRANSCRIPT_TITLE, transcriptTurns } from "./texts";

interface RoleLook {
  label: string;
  icon: string;
  colour: string;
}

const ROLES: Record<string, RoleLook> = {
  user: { label: "Prompt", icon: "▸", colour: "text-cat-blue border-cat-blue" },
  assistant: { label: "Answer", icon: "✦", colour: "text-cat-teal border-cat-teal" },
  tool_call: { label: "Tool call", icon: "🔧", colour: "text-cat-purple border-cat-purple" },
  tool_result: { label: "Tool result", icon: "↳", colour: "text-warn border-warn" },
  verifier: { label: "Verifier", icon: "⚖", colour: "text-cat-cyan border-cat-cyan" },
};

function roleLook(role: string): RoleLook {
  return Object.hasOwn(ROLES, role) ? ROLES[role] : { label: role, icon: "•", colour: "text-fg-muted border-fg-muted" };
}

/** One message of a run: a caption in the role's colour and the content as sent. */
function TranscriptEntry({ message }: { message: TaskRunMessage }) {
  const { label, icon, colour } = roleLook(String(message.role));
  return (
    <div className={`border-l pl-2 ${colour}`} data-testid="transcript-entry">
      <div className="text-[11px] font-medium">
        {icon} {label}
        {message.tool_name ? ` · ${message.tool_name}` : ""}
      </div>
      <pre className="whitespace-pre-wrap break-words font-mono text-xs text-fg-secondary">
        {message.content || EMPTY_CONTENT}
      </pre>
    </div>
  );
}

/** The last run's messages, folded until asked for. */
export function RunTranscript({ messages }: { messages: TaskRunMessage[] }) {
  const [expanded, setExpanded] = useState(false);
  return (
    <div>
      <button
        type="button"
        aria-expanded={expanded}
        onClick={() => setExpanded((e) => !e)}
        className="text-xs font-medium text-fg-muted hover:text-fg"
      >
        {expanded ? "▼" : "▶"} {TRANSCRIPT_TITLE} {transcriptTurns(messages.length)}
      </button>
      {expanded && (
        <div className="mt-2 flex max-h-[288px] flex-col gap-2 overflow-y-auto">
          {messages.map((m, i) => (
            <TranscriptEntry key={i} message={m} />
          ))}
        </div>
      )}
    </div>
  );
}
