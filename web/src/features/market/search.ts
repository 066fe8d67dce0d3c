// Searching and ordering the Market's lists. Each tab decides how it forms its query (some trim it,
// some do not); matching and ordering are the same everywhere.

/** True when the query is empty or one of the fields, lower-cased, contains it. */
export function matchesQuery(query: string, fields: readonly (string | null | undefined)[]): boolean {
  if (query === "") return true;
  return fields.some((f) => typeof f === "string" && f.toLowerCase().includes(query));
}

/** Display-name order that ignores case and accents. */
export function byDisplayName<T extends { display_name: string }>(a: T, b: T): number {
  return a.display_name.localeCompare(b.display_name, undefined, { sensitivity: "base" });
}

/** The query of the tabs that ignore surrounding blanks. */
export const trimmedQuery = (search: string): string => search.trim().toLowerCase();
