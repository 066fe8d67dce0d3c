import type { AgentNote, LearningNote, LearningNoteCategory, MemoryMessage, MemorySession } from "../../lib/api/types";

// The memory endpoints' answers, converted once as they arrive into records the views can draw without
// checks: texts are texts, lists are lists, counts are counts, and no list is longer than was asked for.
// An answer that is not the expected shape counts as an empty list.

type Raw = Record<string, unknown>;

const isRecord = (v: unknown): v is Raw => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v : "");
const optionalText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const count = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const listOf = (v: unknown, limit: number): Raw[] => (Array.isArray(v) ? v.filter(isRecord).slice(0, limit) : []);

/** Sessions without an id are dropped: nothing could open them. */
export function toSessions(raw: unknown, limit: number): MemorySession[] {
  return listOf(raw, limit)
    .filter((r) => text(r.session_id) !== "")
    .map((r) => ({
      session_id: text(r.session_id),
      message_count: Math.max(0, count(r.message_count) ?? 0),
      updated_at: text(r.updated_at),
      last_user_msg: optionalText(r.last_user_msg),
      match_snippet: optionalText(r.match_snippet),
    }));
}

/** A message without an id is named by its place, so the rebuilt chat still tells its messages apart. */
export function toMessages(raw: unknown, limit: number): MemoryMessage[] {
  return listOf(raw, limit).map((r, i) => ({
    message_id: text(r.message_id) || `#${i}`,
    run_id: text(r.run_id),
    role: text(r.role),
    content: text(r.content),
    token_count: count(r.token_count),
    created_at: text(r.created_at),
  }));
}

export function toLearningNotes(raw: unknown, limit: number): LearningNote[] {
  return listOf(raw, limit).map((r) => ({
    note_id: text(r.note_id),
    category: text(r.category) as LearningNoteCategory,
    importance: count(r.importance) ?? 0,
    tags: Array.isArray(r.tags) ? r.tags.filter((t): t is string => typeof t === "string") : [],
    content: text(r.content),
    created_at: text(r.created_at),
  }));
}

export function toAgentNotes(raw: unknown, limit: number): AgentNote[] {
  return listOf(raw, limit).map((r) => ({ content: text(r.content), created_at: text(r.created_at) }));
}
