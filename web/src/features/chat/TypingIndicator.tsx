import { useEffect, useState } from "react";
import { BrandAvatar } from "../../components/BrandAvatar";

export const TYPING_WORDS = ["Thinking", "Analysing", "Processing", "Reasoning"];
const TYPING_TICK_MS = 400;

interface Phase {
  word: number;
  dots: number;
}

/** One, two, three dots per word, then the next word. */
export function nextTypingPhase({ word, dots }: Phase): Phase {
  return dots >= 2 ? { word: (word + 1) % TYPING_WORDS.length, dots: 0 } : { word, dots: dots + 1 };
}

/** Shown in an answer that has no parts yet. */
export function TypingIndicator() {
  const [phase, setPhase] = useState<Phase>({ word: 0, dots: 0 });
  useEffect(() => {
    const timer = setInterval(() => setPhase(nextTypingPhase), TYPING_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <div className="flex select-none items-center gap-1.5 text-sm italic text-fg-muted" data-testid="typing-indicator">
      <BrandAvatar size={16} />
      <span>
        {TYPING_WORDS[phase.word]}
        <span className="inline-block w-8 text-left">{".".repeat(phase.dots + 1)}</span>
      </span>
    </div>
  );
}
