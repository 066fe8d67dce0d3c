import { create } from "zustand";
import type { Budget, CreditBalance } from "../../lib/api/types";

// The Usage & credits page's state while it is shown; `startUsagePage` resets it at every visit.

export interface UsageState {
  budget: Budget | null;
  credits: CreditBalance | null;
  status: "idle" | "loading" | "error";
  error: string | null;
}

export const usageInitialState = (): UsageState => ({ budget: null, credits: null, status: "idle", error: null });

export const useUsageStore = create<UsageState>()(() => usageInitialState());
