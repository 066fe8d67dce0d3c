import type { MarketItem } from "../marketRecords";

/** A skill's tags without the blank ones, each as written. */
export function skillTags(item: MarketItem): string[] {
  return item.tags.filter((t) => t.trim() !== "");
}
