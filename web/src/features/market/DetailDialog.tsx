import type { ReactNode } from "react";
import { CloseButton } from "../../components/CloseButton";
import { Modal } from "../../components/Modal";

// The row tabs' detail dialog: modal over the whole window; the backdrop or Escape closes it.

interface Props {
  title: string;
  avatar: ReactNode;
  /** The row of small chips under the title. */
  chips: ReactNode;
  onClose(): void;
  children: ReactNode;
  footer: ReactNode;
}

export function DetailDialog({ title, avatar, chips, onClose, children, footer }: Props) {
  return (
    <Modal
      onCancel={onClose}
      onBackdropClick={onClose}
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      label={title}
      className="flex max-h-[85vh] w-full max-w-2xl flex-col overflow-y-auto rounded-xl border border-line bg-surface-raised shadow-xl"
    >
      <div className="flex items-start gap-3 border-b border-line p-5">
        {avatar}
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold text-fg">{title}</h2>
          <div className="mt-1 flex flex-wrap items-center gap-1.5">{chips}</div>
        </div>
        <CloseButton onClick={onClose} />
      </div>
      <div className="flex flex-col gap-4 p-5">{children}</div>
      <div className="flex flex-col items-center gap-2 border-t border-line p-5">{footer}</div>
    </Modal>
  );
}

/** A section under a small upper-case caption. */
export function DialogSection({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <section>
      <h3 className="mb-1.5 text-[11px] font-semibold uppercase tracking-wide text-fg-muted">{caption}</h3>
      <div className="text-sm text-fg-secondary">{children}</div>
    </section>
  );
}

/** Three short points, each behind an accent-coloured bullet. */
export function Points({ points }: { points: readonly string[] }) {
  return (
    <ul className="flex flex-col gap-1">
      {points.map((p) => (
        <li key={p} className="flex gap-2">
          <span aria-hidden="true" className="text-accent">
            •
          </span>
          <span>{p}</span>
        </li>
      ))}
    </ul>
  );
}

/** A small chip; `tone` holds its colour classes. */
export function Chip({ children, tone = "border-line text-fg-muted" }: { children: ReactNode; tone?: string }) {
  return <span className={`rounded border px-1.5 py-0.5 text-[11px] ${tone}`}>{children}</span>;
}

/** One chip per entry. */
export function ChipRow({ entries, tone }: { entries: readonly string[]; tone: string }) {
  return (
    <div className="flex flex-wrap gap-1">
      {entries.map((e, i) => (
        <Chip key={`${i}-${e}`} tone={tone}>
          {e}
        </Chip>
      ))}
    </div>
  );
}
