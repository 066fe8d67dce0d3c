import { importanceTip } from "./texts";

const MAX_STARS = 5;

/** An importance outside 0–5 is drawn at the nearest end, a fraction as the nearest whole number. */
function clampImportance(importance: number): number {
  if (!Number.isFinite(importance)) return 0;
  return Math.min(MAX_STARS, Math.max(0, Math.round(importance)));
}

export function ImportanceStars({ importance }: { importance: number }) {
  const stars = clampImportance(importance);
  return (
    <span title={importanceTip(stars)} className="text-[11px] tracking-tight text-cat-yellow" data-testid="importance">
      {"★".repeat(stars) + "☆".repeat(MAX_STARS - stars)}
    </span>
  );
}
