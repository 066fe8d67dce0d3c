/** A copy of the set with `key` added (busy) or removed; stores keep one marker per running item. */
export function withMarker(set: ReadonlySet<string>, key: string, busy: boolean): ReadonlySet<string> {
  const next = new Set(set);
  if (busy) next.add(key);
  else next.delete(key);
  return next;
}
