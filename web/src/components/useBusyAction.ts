import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../lib/format/errorText";

/**
 * A view's action (a dialog's, a link's): busy while it runs, its failure kept as the text to show
 * (`fallbackError` for a failure without a message). The view may go away while a request is out; its
 * answer then changes nothing in it (a later dialog is a new one).
 */
export function useBusyAction(fallbackError = "") {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  /** Runs `action`; answers true when it succeeded while the dialog is still shown. */
  const run = useCallback(
    async (action: () => Promise<unknown>): Promise<boolean> => {
      setBusy(true);
      setError(null);
      try {
        await action();
        return shown.current;
      } catch (e) {
        if (shown.current) setError(errorText(e, fallbackError));
        return false;
      } finally {
        if (shown.current) setBusy(false);
      }
    },
    [fallbackError],
  );

  return { busy, error, setError, run };
}
