import { useCallback, useRef, useState } from "react";

/**
 * Per-item busy markers for actions that must not run twice at once (a second click while the first
 * runs would, for instance, start a second paid agent). `begin` answers false while the key is busy; it
 * checks a ref, so two clicks in one frame cannot both pass before the button is drawn disabled.
 */
export function useBusySet() {
  const running = useRef(new Set<string>());
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  const begin = useCallback((key: string): boolean => {
    if (running.current.has(key)) return false;
    running.current.add(key);
    setBusy(new Set(running.current));
    return true;
  }, []);
  const end = useCallback((key: string): void => {
    running.current.delete(key);
    setBusy(new Set(running.current));
  }, []);
  return { busy, begin, end };
}
