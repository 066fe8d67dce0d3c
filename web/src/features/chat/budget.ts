import { useEffect, useState } from "react";
import type { Budget } from "../../lib/api/types";
import { usageApi } from "../../lib/api/usage";

export const BUDGET_REFRESH_MS = 60_000;

/** The month's budget, asked at once and every minute while the panel is shown; failures keep the last. */
export function useBudget(): Budget | null {
  const [budget, setBudget] = useState<Budget | null>(null);
  useEffect(() => {
    let live = true;
    const load = () =>
      usageApi.getMyBudget().then(
        (b) => {
          if (live) setBudget(b);
        },
        () => {
          // The strip keeps what it showed.
        },
      );
    void load();
    const timer = setInterval(load, BUDGET_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  return budget;
}
