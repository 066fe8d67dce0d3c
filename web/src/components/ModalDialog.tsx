import { useId, type ReactNode } from "react";

export interface ModalDialogProps {
  title: string;
  /** Width in CSS pixels; never wider than the window. */
  width: number;
  /** The "×" button; absent while the dialog must not be closed. */
  onClose(): void;
  closeDisabled?: boolean;
  children: ReactNode;
}

/**
 * A modal overlay centred over a full-window black backdrop at 60 % opacity, with a title and a "×"
 * button. Clicking the backdrop does not close it: only the dialog's own buttons do.
 */
export function ModalDialog({ title, width, onClose, closeDisabled = false, children }: ModalDialogProps) {
  const titleId = useId();
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="max-h-full max-w-full overflow-y-auto rounded-xl border border-line bg-surface-raised p-5 shadow-2xl"
        style={{ width }}
      >
        <div className="mb-4 flex items-center justify-between gap-2">
          <h2 id={titleId} className="text-base font-semibold text-fg">
            {title}
          </h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            disabled={closeDisabled}
            className="rounded px-2 text-lg leading-none text-fg-muted hover:bg-surface-hover hover:text-fg disabled:opacity-40"
          >
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
