const OTHER_DIVISION = "Other";
import type { CatalogItem } from "../../../lib/api/types";

/** A role's division: its first tag trimmed, or "Other" without a usable first tag. */
export function divisionOf(item: CatalogItem): string {
  return item.tags[0]?.trim() || OTHER_DIVISION;
}
