import { useState } from "react";
import { cutText } from "./memoryFormat";
import { SHOW_LESS, SHOW_MORE } from "./texts";

/** A text cut to `max` characters, with "Show more" / "Show less" when it is longer. */
export function CutText({ text, max, className }: { text: string; max: number; className: string }) {
  const [whole, setWhole] = useState(false);
  const { shown, cut } = cutText(text, max);
  return (
    <div className="min-w-0">
      <p className={className}>{whole ? text : shown}</p>
      {cut && (
        <button
          type="button"
          onClick={() => setWhole((w) => !w)}
          className="mt-0.5 text-[11px] text-accent hover:underline"
        >
          {whole ? SHOW_LESS : SHOW_MORE}
        </button>
      )}
    </div>
  );
}
