import { finite, isRecord, optionalText } from "../../lib/api/readRecord";
import type { Budget, CreditBalance } from "../../lib/api/types";

// The usage answers converted once as they arrive; a missing figure is null and drawn as "—".

export interface UsageBudget {
  plan_name: string | null;
  credits_limit: number | null;
  monthly_credits_used: number | null;
  monthly_credits_remaining: number | null;
  credits_exhausted: boolean;
}

/** The budget as the page draws it; an answer that is not an object is no budget at all. */
export function toBudget(raw: Budget | unknown): UsageBudget | null {
  if (!isRecord(raw)) return null;
  return {
    plan_name: optionalText(raw.plan_name),
    credits_limit: finite(raw.credits_limit),
    monthly_credits_used: finite(raw.monthly_credits_used),
    monthly_credits_remaining: finite(raw.monthly_credits_remaining),
    credits_exhausted: raw.credits_exhausted === true,
  };
}

/** The wallet's credits, or null when the answer holds none. */
export const toBalance = (raw: CreditBalance | unknown): number | null =>
  isRecord(raw) ? finite(raw.credit_balance) : null;
