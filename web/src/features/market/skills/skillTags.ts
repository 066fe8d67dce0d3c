import type { CatalogItem } from "../../../lib/api/types";

/** A skill's tags without the blank ones, each as written. */
export function skillTags(item: CatalogItem): string[] {
  return item.tags.filter((t) => t.trim() !== "");
}
