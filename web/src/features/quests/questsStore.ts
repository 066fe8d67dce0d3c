import { create } from "zustand";
import type { QuestTrack, ReferralSummary } from "../../lib/api/types";

// The Quests page's state while it is shown; `startQuestsPage` resets it at every visit.

export interface QuestsState {
  track: QuestTrack | null;
  referrals: ReferralSummary | null;
  /** The referral card's own failure; the quests stay shown. */
  referralError: string | null;
  error: string | null;
  busy: boolean;
  loading: boolean;
  /** The key of the objective whose dialog is open. */
  openObjective: string | null;
}

export const questsInitialState = (): QuestsState => ({
  track: null,
  referrals: null,
  referralError: null,
  error: null,
  busy: false,
  loading: true,
  openObjective: null,
});

export const useQuestsStore = create<QuestsState>()(() => questsInitialState());

export const openObjective = (key: string) => useQuestsStore.setState({ openObjective: key });
export const closeObjective = () => useQuestsStore.setState({ openObjective: null });
