/**
 * Keeps only the newest of overlapping requests: `begin()` hands out a check that stays true until a later
 * `begin()` or `cancel()`. A page calls `cancel()` when it is left, so answers that arrive afterwards, or
 * for an older filter, tab or refresh, are dropped instead of overwriting newer ones.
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
