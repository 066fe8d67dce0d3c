import type { Scope } from "../marketStore";
import { matchesQuery } from "../search";
import type { CatalogItem } from "../../../lib/api/types";

const TYPE_COLOURS: Record<string, string> = { skill: "#d7ba7d", service: "#9cdcfe", role: "#c586c0" };
/** Items of a type the catalog may add later are drawn in the service colour. */
export const typeColour = (type: string): string => TYPE_COLOURS[type] ?? TYPE_COLOURS.service;

/**
 * The grid's items: the search (lower-cased, not trimmed) over display name, description, author and
 * tags; the chosen tag exactly; the scope. An item without a scope is listed only under "all".
 */
export function gridItems(
  items: readonly CatalogItem[],
  search: string,
  tag: string | null,
  scope: Scope,
): CatalogItem[] {
  const query = search.toLowerCase();
  return items.filter(
    (item) =>
      matchesQuery(query, [item.display_name, item.description, item.author, ...item.tags]) &&
      (tag === null || item.tags.includes(tag)) &&
      (scope === "all" || item.service_scope === scope),
  );
}

/** Every distinct tag of the loaded list, in plain character-code order. */
export function distinctTags(items: readonly CatalogItem[]): string[] {
  return [...new Set(items.flatMap((i) => i.tags))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}
