import { useState, type ReactNode } from "react";
import { SECONDARY_BUTTON } from "../../components/buttonStyles";
import { ErrorBanner } from "../../components/ErrorBanner";
import { ModalDialog } from "../../components/ModalDialog";
import { errorText } from "../../lib/format/errorText";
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
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await onConfirm();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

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
        <button type="button" className={submitClass} disabled={busy} onClick={() => void confirm()}>
          {busy ? busyText : submitText}
        </button>
      </div>
    </ModalDialog>
  );
}
