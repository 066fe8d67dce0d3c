/**
 * Keeps only the newest of overlapping requests: `begin()` hands out a check that stays true until a later
 * `begin()` or `cancel()`, so an answer for an older request is dropped instead of overwriting a newer one.
 * For requests that outlive a page's visit (a page's own requests go through `pageVisits`).
 */
export interface Latest {
  begin(): () => boolean;
  cancel(): void;
}

export function latestOnly(): Latest {
  let generation = 0;
  return {
    begin() {
      const mine = ++generation;
      return () => mine === generation;
    },
    cancel() {
      generation++;
    },
  };
}
