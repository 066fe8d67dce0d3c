import { TriangleAlert } from "lucide-react";
import type { Budget } from "../../lib/api/types";

export const CREDITS_EXHAUSTED = "Credits exhausted — agent daemon requests are paused. Contact your admin to top up.";
const CREDITS_LABEL = "Credits this month";
const WARN_SHARE = 0.9;

/** The month's credit use under the panel header; nothing without a limit. */
export function CreditsStrip({ budget }: { budget: Budget | null }) {
  if (budget === null || budget.credits_limit == null) return null;
  if (budget.credits_exhausted) {
    return (
      <div
        className="flex items-center gap-1.5 border-b border-line px-3 py-1.5 text-xs text-danger"
        data-testid="credits-strip"
      >
        <TriangleAlert size={12} className="shrink-0" />
        {CREDITS_EXHAUSTED}
      </div>
    );
  }
  const used = budget.monthly_credits_used ?? 0;
  const limit = budget.credits_limit;
  // A limit of 0 with anything used is past every threshold.
  const share = limit > 0 ? used / limit : used > 0 ? Infinity : 0;
  const width = Math.min(100, share * 100);
  return (
    <div className="border-b border-line px-3 py-1.5 text-xs" data-testid="credits-strip">
      <div className="flex justify-between">
        <span className="text-fg-muted">{CREDITS_LABEL}</span>
        <span>
          <span data-testid="credits-used" className={used > WARN_SHARE * limit ? "text-warn" : "text-fg"}>
            {Math.round(used).toLocaleString()}
          </span>
          {` / ${limit.toLocaleString()} cr`}
        </span>
      </div>
      <div className="mt-1 h-1 overflow-hidden rounded bg-surface-hover">
        <div
          data-testid="credits-bar"
          className={`h-full rounded ${share >= WARN_SHARE ? "bg-warn-strong" : "bg-accent"}`}
          style={{ width: `${width.toFixed(1)}%` }}
        />
      </div>
    </div>
  );
}
