import { usageApi } from "../../lib/api/usage";
import { pageVisits } from "../../lib/async/pageVisits";
import { errorText } from "../../lib/format/errorText";
import { GatewayAuthError, GatewayNotConfiguredError } from "../../lib/gateway/errors";
import { usageInitialState, useUsageStore } from "./usageStore";
import { LOAD_FAILED, NOT_CONFIGURED, SESSION_EXPIRED } from "./texts";

// The Usage & credits page's side effects: a load when shown, then every 30 seconds while it stays shown,
// and on the refresh button. Only the newest load, and only during the visit, may write the page.

export const REFRESH_MS = 30_000;

const set = useUsageStore.setState;
const visits = pageVisits();

/** Shows the page afresh, loads it and starts the refresh timer; answers the page's stop. */
export function startUsagePage(): () => void {
  const stop = visits.start();
  set(usageInitialState());
  void loadUsage();
  visits.every(REFRESH_MS, () => void loadUsage());
  return stop;
}

function failureText(error: unknown): string {
  if (error instanceof GatewayNotConfiguredError) return NOT_CONFIGURED;
  if (error instanceof GatewayAuthError) return SESSION_EXPIRED;
  return errorText(error, LOAD_FAILED);
}

/** The budget decides the load; a balance that cannot be read only leaves its card without one. */
export async function loadUsage(): Promise<void> {
  const valid = visits.request("load");
  set({ status: "loading", error: null });
  const [budget, credits] = await Promise.allSettled([usageApi.getMyBudget(), usageApi.getMyCredits()]);
  if (!valid()) return;
  // What was shown before stays under the error; an answer without a budget fails like the request.
  if (budget.status === "rejected" || budget.value === null) {
    set({ status: "error", error: budget.status === "rejected" ? failureText(budget.reason) : LOAD_FAILED });
    return;
  }
  set({
    budget: budget.value,
    balance: credits.status === "fulfilled" ? credits.value : null,
    status: "idle",
  });
}
