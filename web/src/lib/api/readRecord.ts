// Small readers for converting a gateway answer once as it arrives, so views draw plain values without
// checks and a malformed answer never throws while drawing: texts are texts, numbers are finite numbers,
// lists are lists of objects and no longer than the caller allows.

export type RawRecord = Record<string, unknown>;

export const isRecord = (v: unknown): v is RawRecord => typeof v === "object" && v !== null && !Array.isArray(v);

export const text = (v: unknown): string => (typeof v === "string" ? v : "");

export const optionalText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export const listOf = (v: unknown, limit: number): RawRecord[] =>
  Array.isArray(v) ? v.filter(isRecord).slice(0, limit) : [];
