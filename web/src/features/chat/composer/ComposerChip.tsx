import type { ReactNode } from "react";
import { X } from "lucide-react";
import { formatBytes } from "../../../lib/format/bytes";

const REMOVE_ATTACHMENT = "Remove attachment";

interface ComposerChipProps {
  icon: ReactNode;
  name: string;
  /** The hover text: the full path, the file name, or what went wrong. */
  title: string;
  /** Bytes, shown when known (above 0). */
  size?: number;
  failed?: boolean;
  onRemove(): void;
}

/** One file attached to the next message, with its remove button. */
export function ComposerChip({ icon, name, title, size = 0, failed = false, onRemove }: ComposerChipProps) {
  return (
    <span
      title={title}
      data-testid="attachment-chip"
      className={`flex max-w-[220px] items-center gap-1 rounded border px-1.5 py-0.5 text-[11px] ${
        failed ? "border-danger text-danger" : "border-line text-fg"
      }`}
    >
      {icon}
      <span className="truncate">{name}</span>
      {size > 0 && <span className="shrink-0 text-fg-subtle">{formatBytes(size)}</span>}
      <button type="button" title={REMOVE_ATTACHMENT} className="shrink-0 hover:text-danger" onClick={onRemove}>
        <X size={11} />
      </button>
    </span>
  );
}
