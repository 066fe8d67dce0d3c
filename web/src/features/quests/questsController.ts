import { questsApi } from "../../lib/api/quests";
import { pageVisits } from "../../lib/async/pageVisits";
import { errorText } from "../../lib/format/errorText";
import { questsInitialState, useQuestsStore } from "./questsStore";
import {
  CHECKIN_FAILED,
  CLAIM_FAILED,
  LOAD_FAILED,
  NOT_READY,
  REFERRAL_FAILED_FALLBACK,
  referralFailed,
} from "./texts";

// The Quests page's side effects: loading the track and the referrals, check-ins and claims, each of which
// reloads. Only the newest load, and only during the visit, may write the page.

const set = useQuestsStore.setState;
const get = useQuestsStore.getState;
const visits = pageVisits();

/** Shows the page afresh and loads it; answers the page's stop. */
export function startQuestsPage(): () => void {
  const stop = visits.start();
  set(questsInitialState());
  void loadQuests();
  return stop;
}

/**
 * Loads the track and the referrals together. The track decides the page: its failure is the page's error
 * and what was shown stays. The referrals only feed their card, which reports its own failure. A load
 * that follows a refused claim keeps the claim's message (`keepError`), so the user gets to read it.
 */
export async function loadQuests({ keepError = false } = {}): Promise<void> {
  const valid = visits.request("load");
  set({ loading: true });
  const [track, referrals] = await Promise.allSettled([questsApi.track(), questsApi.referrals()]);
  if (!valid()) return;
  // An answer without a track fails like the request; what was shown stays.
  if (track.status === "fulfilled" && track.value !== null) {
    set({ track: track.value });
    if (!keepError) set({ error: null });
  } else {
    set({ error: track.status === "rejected" ? errorText(track.reason, LOAD_FAILED) : LOAD_FAILED });
  }
  if (referrals.status === "fulfilled" && referrals.value !== null) {
    set({ referrals: referrals.value, referralError: null });
  } else {
    const reason =
      referrals.status === "rejected"
        ? errorText(referrals.reason, REFERRAL_FAILED_FALLBACK)
        : REFERRAL_FAILED_FALLBACK;
    set({ referralError: referralFailed(reason) });
  }
  set({ loading: false });
}

/**
 * Runs one user action that changes the track, then reloads. Its start clears the last message; a refusal
 * it answers (instead of throwing) is shown and outlives the reload.
 */
async function trackAction(action: () => Promise<string | null>, fallback: string): Promise<void> {
  const open = visits.during();
  if (get().busy) return;
  set({ busy: true, error: null });
  try {
    const refusal = await action();
    if (!open()) return;
    if (refusal !== null) set({ error: refusal });
    await loadQuests({ keepError: refusal !== null });
  } catch (error) {
    if (open()) set({ error: errorText(error, fallback) });
  } finally {
    if (open()) set({ busy: false });
  }
}

export const checkIn = () =>
  trackAction(async () => {
    await questsApi.checkin();
    return null;
  }, CHECKIN_FAILED);

/** Collects an objective's reward; an answer other than "claimed" says it was not ready. */
export const claim = (objectiveKey: string) =>
  trackAction(async () => ((await questsApi.claim(objectiveKey)) === "claimed" ? null : NOT_READY), CLAIM_FAILED);
