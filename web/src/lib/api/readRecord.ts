// Readers that convert an answer of the gateway or a daemon once, as it arrives, so views draw plain
// values without checks and a malformed answer never throws while drawing: a field of the wrong type is
// a missing value, an entry that cannot be read is left out (and counted on the console), and no list is
// longer than its reader allows.

export type RawRecord = Record<string, unknown>;

/** More entries than any list of the service holds; the rest would only slow the page. */
const LIST_LIMIT = 10_000;

export const isRecord = (v: unknown): v is RawRecord => typeof v === "object" && v !== null && !Array.isArray(v);

/** The value under `key` when `raw` is an object. */
export const field = (raw: unknown, key: string): unknown => (isRecord(raw) ? raw[key] : undefined);

export const text = (v: unknown): string => (typeof v === "string" ? v : "");

export const optionalText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** A count: a finite number of at least 0, whole; anything else is none. */
export const count = (v: unknown): number | null => {
  const n = finite(v);
  return n === null || n < 0 ? null : Math.floor(n);
};

export const flag = (v: unknown): boolean => v === true;

export const optionalFlag = (v: unknown): boolean | null => (typeof v === "boolean" ? v : null);

/** The texts of a list, in order; anything else in it is left out. */
export const texts = (v: unknown, limit = LIST_LIMIT): string[] =>
  Array.isArray(v) ? v.filter((t): t is string => typeof t === "string").slice(0, limit) : [];

export function oneOf<T extends string>(v: unknown, allowed: readonly T[]): T | undefined {
  return allowed.find((a) => a === v);
}

/**
 * The entries of a list that `read` can read, in order and at most `limit` of them; an answer that is not
 * a list holds none. `what` names the entries in the console's count of those left out.
 */
export function readList<T>(raw: unknown, what: string, read: (entry: RawRecord) => T | null, limit = LIST_LIMIT): T[] {
  if (!Array.isArray(raw)) return [];
  const out: T[] = [];
  let dropped = 0;
  for (const entry of raw) {
    if (out.length >= limit) break;
    const value = isRecord(entry) ? read(entry) : null;
    if (value === null) dropped++;
    else out.push(value);
  }
  if (dropped > 0) console.warn(`${what}: left out ${dropped} malformed ${dropped === 1 ? "entry" : "entries"}`);
  return out;
}

/** The one record an answer is, read as a list's entry would be; null when it cannot be read. */
export const readOne = <T>(raw: unknown, what: string, read: (entry: RawRecord) => T | null): T | null =>
  readList([raw], what, read)[0] ?? null;

/** The first entry for each key (lists are keyed by it when drawn); later ones are left out. */
export function firstOfEach<T>(list: readonly T[], key: (entry: T) => string): T[] {
  const seen = new Set<string>();
  return list.filter((entry) => {
    const k = key(entry);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}
