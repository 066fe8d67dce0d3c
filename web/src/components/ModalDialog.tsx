import { useId, type ReactNode } from "react";
import { CloseButton } from "./CloseButton";
import { Modal } from "./Modal";

export interface ModalDialogProps {
  title: string;
  /** Width in CSS pixels; never wider than the window. */
  width: number;
  /** The "×" button and Escape: the dialog's Cancel. */
  onClose(): void;
  /** While set, neither "×" nor Escape closes the dialog. */
  closeDisabled?: boolean;
  children: ReactNode;
}

/**
 * A modal overlay centred over a full-window black backdrop at 60 % opacity, with a title and a "×"
 * button. Clicking the backdrop does not close it: only the dialog's own buttons and Escape do.
 */
export function ModalDialog({ title, width, onClose, closeDisabled = false, children }: ModalDialogProps) {
  const titleId = useId();
  return (
    <Modal
      onCancel={onClose}
      cancelDisabled={closeDisabled}
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      className="max-h-full max-w-full overflow-y-auto rounded-xl border border-line bg-surface-raised p-5 shadow-2xl"
      style={{ width }}
      labelledBy={titleId}
    >
      <div className="mb-4 flex items-center justify-between gap-2">
        <h2 id={titleId} className="text-base font-semibold text-fg">
          {title}
        </h2>
        <CloseButton onClick={onClose} disabled={closeDisabled} />
      </div>
      {children}
    </Modal>
  );
}
