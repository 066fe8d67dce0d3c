import { useState } from "react";
import type { MemoryMessage } from "../../lib/api/types";
import { MemoryMessageRow } from "./MemoryMessageRow";
import { formatMemoryTime } from "./memoryFormat";
import { distinctRoles } from "./runGroups";
import { msgCount } from "./texts";

const RUN_ID_SHOWN = 16;

/** One run of a stored session: a header that folds it, and its messages. */
export function RunGroup({
  runId,
  messages,
  defaultOpen,
}: {
  runId: string;
  messages: MemoryMessage[];
  defaultOpen: boolean;
}) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <div className="rounded-md border border-line" data-testid="run-group">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full flex-wrap items-center gap-x-2 px-2 py-1 text-left text-[11px] text-fg-muted hover:bg-surface-hover"
      >
        <span aria-hidden="true">{open ? "▼" : "▶"}</span>
        <span
          title={runId}
          className="font-mono text-fg"
        >{`${Array.from(runId).slice(0, RUN_ID_SHOWN).join("")}…`}</span>
        <span>{`${msgCount(messages.length)} · ${distinctRoles(messages).join(" · ")}`}</span>
        <span className="ml-auto text-fg-faint">{formatMemoryTime(messages[0]?.created_at ?? "")}</span>
      </button>
      {open && (
        <div className="flex flex-col gap-2 border-t border-line px-2 py-2">
          {messages.map((message, i) => (
            <MemoryMessageRow key={`${message.message_id}-${i}`} message={message} />
          ))}
        </div>
      )}
    </div>
  );
}
