import { Mic } from "lucide-react";
import { pulsing } from "../../../components/pulse";
import type { Dictation } from "./useDictation";

export const DICTATE_TIP = "Dictate (speech to text)";
export const STOP_DICTATION_TIP = "Stop dictation";
const VOICE_INPUT_LABEL = "Voice input";

/** Starts and stops dictation; its tooltip and colour tell the last dictation error. */
export function MicButton({ dictation }: { dictation: Dictation }) {
  const { listening, error } = dictation;
  const colours = listening
    ? "animate-pulse bg-danger-bg text-danger hover:bg-danger-bg-hover"
    : `hover:bg-surface-hover ${error ? "text-danger" : "text-fg-muted hover:text-fg"}`;
  return (
    <button
      ref={pulsing}
      type="button"
      title={error ?? (listening ? STOP_DICTATION_TIP : DICTATE_TIP)}
      aria-label={VOICE_INPUT_LABEL}
      aria-pressed={listening}
      onClick={dictation.toggle}
      className={`flex h-9 w-9 shrink-0 items-center justify-center rounded ${colours}`}
      data-testid="mic-button"
    >
      <Mic size={16} />
    </button>
  );
}
