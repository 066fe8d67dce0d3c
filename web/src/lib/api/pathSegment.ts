// Ids and names from the gateway, a daemon or the user go into request paths through this one helper, so
// that an id holding "/", "?", "#" or ".." addresses its own resource and never another path.

export const UNUSABLE_SEGMENT = "Not a usable id for a request: ";

/**
 * The value as exactly one path segment, percent-encoded. Empty, "." and ".." are refused: a URL reads
 * them (encoded or not) as the same or the parent path, so no segment can carry them.
 */
export function pathSegment(value: string): string {
  if (value === "" || value === "." || value === "..") throw new Error(UNUSABLE_SEGMENT + JSON.stringify(value));
  return encodeURIComponent(value);
}
