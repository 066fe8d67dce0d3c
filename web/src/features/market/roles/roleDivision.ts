import type { MarketItem } from "../marketRecords";

export const OTHER_DIVISION = "Other";

/** A role's division: its first tag trimmed, or "Other" without a usable first tag. */
export function divisionOf(item: MarketItem): string {
  return item.tags[0]?.trim() || OTHER_DIVISION;
}
