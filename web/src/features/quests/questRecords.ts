import { finite, isRecord, listOf, optionalText, text } from "../../lib/api/readRecord";
import type { Quest, QuestObjective, QuestTrack, ReferralSummary } from "../../lib/api/types";

// The quest answers converted once as they arrive, and what the page derives from them.

const MAX_QUESTS = 100;
const MAX_OBJECTIVES = 100;
const OBJECTIVE_STATUSES: readonly string[] = ["pending", "completed", "claimed"];

const whole = (v: unknown) => finite(v) ?? 0;

/** The track as the page draws it; an answer that is not an object is no track at all. */
export function toTrack(raw: unknown): QuestTrack | null {
  if (!isRecord(raw)) return null;
  return {
    quests: listOf(raw.quests, MAX_QUESTS).map((q) => ({
      key: text(q.key),
      title: text(q.title),
      status: text(q.status),
      reward_credits: whole(q.reward_credits),
      objectives: listOf(q.objectives, MAX_OBJECTIVES).map((o) => ({
        key: text(o.key),
        title: text(o.title),
        description: text(o.description),
        // An unknown status is one the user cannot act on yet.
        status: (OBJECTIVE_STATUSES.includes(text(o.status)) ? o.status : "pending") as QuestObjective["status"],
        progress: whole(o.progress),
        threshold: whole(o.threshold),
        reward_credits: whole(o.reward_credits),
      })),
    })),
    last_checkin_on: optionalText(raw.last_checkin_on),
    checkin_streak: whole(raw.checkin_streak),
    credits_earned: whole(raw.credits_earned),
    credits_available: whole(raw.credits_available),
  };
}

export function toReferrals(raw: unknown): ReferralSummary | null {
  if (!isRecord(raw)) return null;
  return { share_url: text(raw.share_url), joined: whole(raw.joined), activated: whole(raw.activated) };
}

export type ObjectiveState = "claimed" | "collectable" | "done-locked" | "pending-locked" | "pending";

export const questsOf = (track: QuestTrack | null): Quest[] => track?.quests ?? [];

export const isLocked = (quest: Quest) => quest.status === "locked";

/** Where an objective stands, as far as the user can act on it. */
export function objectiveState(quest: Quest, objective: QuestObjective): ObjectiveState {
  if (objective.status === "claimed") return "claimed";
  if (objective.status === "completed") return isLocked(quest) ? "done-locked" : "collectable";
  return isLocked(quest) ? "pending-locked" : "pending";
}

/** Objectives no longer pending (completed or collected). */
export const doneCount = (quest: Quest) => quest.objectives.filter((o) => o.status !== "pending").length;

/** The objective with `key` and its quest, or null once it is gone from the track. */
export function findObjective(
  track: QuestTrack | null,
  key: string,
): { quest: Quest; objective: QuestObjective } | null {
  for (const quest of questsOf(track)) {
    const objective = quest.objectives.find((o) => o.key === key);
    if (objective) return { quest, objective };
  }
  return null;
}

/** Today's date in UTC as year-month-day, the form of `last_checkin_on`. */
export const utcToday = (now: number = Date.now()) => new Date(now).toISOString().slice(0, 10);

export const checkedInToday = (track: QuestTrack, now?: number) => track.last_checkin_on === utcToday(now);

/** A whole number with the locale's grouping; anything that is not a number counts as 0. */
export const formatWhole = (n: number) => Math.round(n).toLocaleString();

export const formatCredits = formatWhole;

/** 1,000 credits are one US dollar. */
export const formatDollars = (credits: number) => "$" + (credits / 1000).toFixed(2);
