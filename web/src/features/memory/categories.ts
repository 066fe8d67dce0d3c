import type { LearningNote } from "../../lib/api/types";

// The learning notes' categories in chip order, with their colours; "all" chooses none of them.

export const ALL_CATEGORIES = "all";

export const CATEGORIES = [ALL_CATEGORIES, "fact", "pattern", "preference", "skill_candidate", "correction"] as const;

const CATEGORY_CLASSES: Record<string, string> = {
  fact: "border-cat-blue text-cat-blue",
  pattern: "border-cat-teal text-cat-teal",
  preference: "border-cat-purple text-cat-purple",
  skill_candidate: "border-cat-yellow text-cat-yellow",
  correction: "border-danger text-danger",
};
const NEUTRAL = "border-line text-fg-muted";

/** Border and text colour of a category's chip; a category outside the list is neutral. */
export function categoryClasses(category: string): string {
  return Object.hasOwn(CATEGORY_CLASSES, category) ? CATEGORY_CLASSES[category] : NEUTRAL;
}

/** The category as a chip shows it: its first "_" as a space. */
export function categoryLabel(category: string): string {
  return category.replace("_", " ");
}

/** The number a chip shows: every loaded note for "all", else the loaded notes of its category. */
export function chipCount(notes: readonly LearningNote[], category: string): number {
  return category === ALL_CATEGORIES ? notes.length : notes.filter((n) => n.category === category).length;
}
