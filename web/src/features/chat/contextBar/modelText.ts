import type { GatewayModel } from "../../../lib/api/types";

// The texts of the chat bar: how full the context is, token counts, model names and prices.

/** How full the context window is, from 0 to 1; 0 while the window is unknown or not positive. */
export function contextRatio(promptTokens: number | undefined, contextWindow: number | undefined): number {
  if (!isKnownCount(promptTokens) || !isKnownCount(contextWindow) || contextWindow <= 0) return 0;
  return Math.min(1, Math.max(0, promptTokens) / contextWindow);
}

/** A count an agent reported; a missing or broken one is unknown rather than a number to draw. */
function isKnownCount(value: number | undefined | null): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

const UNKNOWN_COUNT = "—";

export function formatTokens(count: number | undefined | null): string {
  if (!isKnownCount(count)) return UNKNOWN_COUNT;
  if (count >= 1_000_000) return `${(count / 1_000_000).toFixed(1)}M`;
  if (count >= 1000) return `${(count / 1000).toFixed(1)}k`;
  return String(count);
}

export function formatCredits(amount: number): string {
  if (amount >= 1000) {
    const thousands = amount / 1000;
    return `${Number.isInteger(thousands) ? thousands : thousands.toFixed(1)}k`;
  }
  return Number.isInteger(amount) ? String(amount) : amount.toFixed(2);
}

const FREE = "Free";

/** "input / output cr·1M", "Free", or none when the model has no prices at all. */
export function priceLabel(model: GatewayModel): string | null {
  const input = model.input_credits_per_1m;
  const output = model.output_credits_per_1m;
  if ((input === undefined || input === null) && (output === undefined || output === null)) return null;
  const inputAmount = input ?? 0;
  const outputAmount = output ?? 0;
  if (inputAmount === 0 && outputAmount === 0) return FREE;
  return `${formatCredits(inputAmount)} / ${formatCredits(outputAmount)} cr·1M`;
}

export function modelName(model: GatewayModel): string {
  return (model.display_name || model.id || "").trim();
}

const PAID_FIRST = "zideve paid";
const collator = new Intl.Collator(undefined, { sensitivity: "base" });

/** The account's paid models first, then by name, letter case and accents aside; a stable order. */
export function sortModels(models: readonly GatewayModel[]): GatewayModel[] {
  const paid = (m: GatewayModel) => (modelName(m).toLowerCase().startsWith(PAID_FIRST) ? 0 : 1);
  return [...models].sort((a, b) => paid(a) - paid(b) || collator.compare(modelName(a), modelName(b)));
}
