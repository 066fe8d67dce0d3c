import { Paperclip } from "lucide-react";
import type { AttachmentPart } from "../../lib/agents/runtimeTypes";
import { formatBytes } from "../../lib/format/bytes";

/** A file sent with a user message. */
export function AttachmentChip({ part }: { part: Pick<AttachmentPart, "fileId" | "filename" | "size"> }) {
  return (
    <span className="inline-flex max-w-[200px] items-center gap-1 rounded border border-line bg-surface-overlay px-1.5 py-0.5 text-[11px]">
      <Paperclip size={11} className="shrink-0" />
      <span className="truncate" title={part.filename}>
        {part.filename}
      </span>
      <span className="shrink-0 text-fg-subtle">{formatBytes(part.size)}</span>
    </span>
  );
}
