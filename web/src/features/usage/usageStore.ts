import { create } from "zustand";
import type { Budget } from "../../lib/api/types";

// The Usage & credits page's state while it is shown; `startUsagePage` resets it at every visit.

export interface UsageState {
  budget: Budget | null;
  /** The wallet's credits; null without a readable balance. */
  balance: number | null;
  status: "idle" | "loading" | "error";
  error: string | null;
}

export const usageInitialState = (): UsageState => ({ budget: null, balance: null, status: "idle", error: null });

export const useUsageStore = create<UsageState>()(() => usageInitialState());
