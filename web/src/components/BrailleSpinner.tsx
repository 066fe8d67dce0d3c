import { useEffect, useState } from "react";

export const SPINNER_FRAMES = ["⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"];
const SPINNER_INTERVAL_MS = 100;

/** One braille character that turns while shown, from the first frame, one step per interval. */
export function BrailleSpinner({
  className = "",
  intervalMs = SPINNER_INTERVAL_MS,
}: {
  className?: string;
  intervalMs?: number;
}) {
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setFrame((f) => (f + 1) % SPINNER_FRAMES.length), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return (
    <span aria-hidden="true" className={`font-mono text-[11px] ${className}`}>
      {SPINNER_FRAMES[frame]}
    </span>
  );
}

/** A load's text behind a turning spinner, where a page's list will be. */
export function LoadingLine({ text, testId, size = "text-sm" }: { text: string; testId?: string; size?: string }) {
  return (
    <p className={`${size} text-fg-muted`} data-testid={testId}>
      <BrailleSpinner />
      {text}
    </p>
  );
}
