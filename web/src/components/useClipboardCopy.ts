import { useCallback, useEffect, useRef, useState } from "react";

/**
 * Copies text to the clipboard and remembers for `ms` which of the view's copy buttons did it, so that
 * button can say "Copied". A write the platform refuses changes nothing.
 */
export function useClipboardCopy<Key extends string>(ms: number) {
  const [copied, setCopied] = useState<Key | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = useCallback(
    async (text: string, key: Key) => {
      try {
        await navigator.clipboard.writeText(text);
      } catch {
        return;
      }
      setCopied(key);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(null), ms);
    },
    [ms],
  );

  return { copied, copy };
}
