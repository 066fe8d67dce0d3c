import { useMemo, useState } from "react";

// The drop-down filter of the list tabs: categories of the items that pass the search, each with the
// number of those items in it.

export interface CategoryOption {
  key: string;
  label: string;
  count: number;
}

/** One option per category key, counting each item once per key, sorted by key in locale order. */
export function categoryOptions<T>(
  items: readonly T[],
  keysOf: (item: T) => readonly string[],
  labelOf: (key: string) => string,
): CategoryOption[] {
  const counts = new Map<string, number>();
  for (const item of items) for (const key of new Set(keysOf(item))) counts.set(key, (counts.get(key) ?? 0) + 1);
  return [...counts]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([key, count]) => ({ key, label: labelOf(key), count }));
}

/**
 * The chosen category over the searched items. A choice that the options no longer hold (the search
 * changed) goes back to all categories.
 */
export function useCategoryFilter<T>(
  searched: readonly T[],
  keysOf: (item: T) => readonly string[],
  labelOf: (key: string) => string,
) {
  const [chosen, setChosen] = useState<string | null>(null);
  const options = useMemo(() => categoryOptions(searched, keysOf, labelOf), [searched, keysOf, labelOf]);
  const active = chosen !== null && options.some((o) => o.key === chosen) ? chosen : null;
  if (chosen !== null && active === null) setChosen(null);
  const rows = active === null ? searched : searched.filter((item) => keysOf(item).includes(active));
  return { options, chosen: active, choose: setChosen, rows };
}
