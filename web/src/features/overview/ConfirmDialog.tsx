import type { ReactNode } from "react";
import { SECONDARY_BUTTON } from "../../components/buttonStyles";
import { ErrorBanner } from "../../components/ErrorBanner";
import { ModalDialog } from "../../components/ModalDialog";
import { useBusyAction } from "../../components/useBusyAction";
import { CANCEL } from "./texts";

export interface ConfirmDialogProps {
  title: string;
  submitText: string;
  busyText: string;
  submitClass: string;
  onCancel(): void;
  /** Runs the action; its failure is shown in the dialog, which stays open. */
  onConfirm(): Promise<void>;
  children: ReactNode;
}

/**
 * A question with Cancel and one action. While the action runs every button is disabled, "×" included;
 * a failure is shown above the buttons and they become usable again.
 */
export function ConfirmDialog({
  title,
  submitText,
  busyText,
  submitClass,
  onCancel,
  onConfirm,
  children,
}: ConfirmDialogProps) {
  const { busy, error, run } = useBusyAction();
  const confirm = () => void run(onConfirm);

  return (
    <ModalDialog title={title} width={420} onClose={onCancel} closeDisabled={busy}>
      {children}
      {error !== null && (
        <div className="mt-4">
          <ErrorBanner message={error} />
        </div>
      )}
      <div className="mt-5 flex justify-end gap-2">
        <button type="button" className={SECONDARY_BUTTON} disabled={busy} onClick={onCancel}>
          {CANCEL}
        </button>
        <button type="button" className={submitClass} disabled={busy} onClick={confirm}>
          {busy ? busyText : submitText}
        </button>
      </div>
    </ModalDialog>
  );
}
