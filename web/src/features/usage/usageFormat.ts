import type { Budget } from "../../lib/api/types";

// How the Usage & credits page writes its figures.

/** A number with the locale's grouping and no fraction digits; a missing value as "—". */
export function formatAmount(value: number | null): string {
  return value === null ? "—" : value.toLocaleString(undefined, { maximumFractionDigits: 0 });
}

/** Credits in US dollars (1,000 credits are one dollar), two decimals. */
export const dollars = (credits: number) => (credits / 1000).toFixed(2);

/** A plan has a cap when its limit is given and above 0. */
export const hasCap = (budget: Budget): budget is Budget & { credits_limit: number } =>
  budget.credits_limit !== null && budget.credits_limit > 0;

/** The share of the cap used, in percent: at most 100, and 0 without a positive cap. */
export function usedShare(used: number | null, cap: number): number {
  if (!(cap > 0) || used === null) return 0;
  return Math.min(100, Math.max(0, (used / cap) * 100));
}
