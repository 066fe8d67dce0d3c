import type { ReactNode } from "react";
import { countOf } from "./labels";

interface Props {
  sentence: string;
  /** The rows shown and their noun; the count is left out when not given. */
  shown?: { count: number; noun: string };
  /** Drawn after the count, e.g. " · 2 installed". */
  extra?: ReactNode;
}

/** A muted sentence at the left and the number of rows shown at the right. */
export function TabHeader({ sentence, shown, extra }: Props) {
  return (
    <div className="flex max-w-3xl items-baseline justify-between gap-4">
      <p className="text-xs text-fg-muted">{sentence}</p>
      {shown && (
        <span className="shrink-0 text-xs text-fg-muted" data-testid="tab-count">
          {countOf(shown.count, shown.noun)}
          {extra}
        </span>
      )}
    </div>
  );
}
