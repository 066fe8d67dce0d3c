import type { Quest, QuestObjective, QuestTrack } from "../../lib/api/types";

// What the Quests page derives from the track.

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

/** 1,000 credits are one US dollar. */
export const formatDollars = (credits: number) => "$" + (credits / 1000).toFixed(2);
