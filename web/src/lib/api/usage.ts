import { GatewayClient } from "../gateway/client";
import { readDaemonConfig } from "../settings/daemonConfig";
import {
  count,
  field,
  finite,
  flag,
  isRecord,
  optionalText,
  readList,
  text,
  texts,
  type RawRecord,
} from "./readRecord";
import type { AgentNote, Budget, LearningNote, LearningNoteCategory, MemoryMessage, MemorySession } from "./types";
import { pathSegment } from "./pathSegment";

/** The budget, or null when the answer is not an object; a missing figure is null. */
function readBudget(raw: unknown): Budget | null {
  if (!isRecord(raw)) return null;
  return {
    plan_name: optionalText(raw.plan_name),
    credits_limit: finite(raw.credits_limit),
    monthly_credits_used: finite(raw.monthly_credits_used),
    monthly_credits_remaining: finite(raw.monthly_credits_remaining),
    credits_exhausted: flag(raw.credits_exhausted),
  };
}

/** Sessions without an id are left out: nothing could open them. */
function readSession(r: RawRecord): MemorySession | null {
  const session_id = text(r.session_id);
  if (session_id === "") return null;
  return {
    session_id,
    message_count: count(r.message_count) ?? 0,
    updated_at: text(r.updated_at),
    last_user_msg: optionalText(r.last_user_msg),
    match_snippet: optionalText(r.match_snippet),
  };
}

function readMessage(r: RawRecord): MemoryMessage {
  return {
    message_id: text(r.message_id),
    run_id: text(r.run_id),
    role: text(r.role),
    content: text(r.content),
    token_count: finite(r.token_count),
    created_at: text(r.created_at),
  };
}

/** A message without an id is named by its place, so a rebuilt chat still tells its messages apart. */
const readMessages = (raw: unknown, limit: number): MemoryMessage[] =>
  readList(raw, "stored messages", readMessage, limit).map((m, i) =>
    m.message_id === "" ? { ...m, message_id: `#${i}` } : m,
  );

function readLearningNote(r: RawRecord): LearningNote {
  return {
    note_id: text(r.note_id),
    category: text(r.category) as LearningNoteCategory,
    importance: finite(r.importance) ?? 0,
    tags: texts(r.tags),
    content: text(r.content),
    created_at: text(r.created_at),
  };
}

const readAgentNote = (r: RawRecord): AgentNote => ({ content: text(r.content), created_at: text(r.created_at) });

/** Usage, credits and the memory the gateway keeps of the user's conversations. */
export const usageApi = {
  async getMyBudget(): Promise<Budget | null> {
    return readBudget(await GatewayClient.get("/v1/usage/budget"));
  },

  /** The wallet's credits, or null when the answer holds none. */
  async getMyCredits(): Promise<number | null> {
    return finite(field(await GatewayClient.get("/v1/usage/credits"), "credit_balance"));
  },

  /** The configured main gateway origin, as stored (no request). */
  gatewayUrl(): string {
    return readDaemonConfig().gatewayUrl || "";
  },

  /** At most `limit` sessions. */
  async memorySessions(limit = 16, offset = 0, search = ""): Promise<MemorySession[]> {
    let path = `/v1/memory/sessions?limit=${limit}&offset=${offset}`;
    const q = search.trim();
    if (q) path += `&q=${encodeURIComponent(q)}`;
    return readList(field(await GatewayClient.get(path), "sessions"), "memory sessions", readSession, limit);
  },

  async memorySessionMessages(sessionId: string, limit = 200, includeParts = false): Promise<MemoryMessage[]> {
    const path =
      `/v1/memory/sessions/${pathSegment(sessionId)}/messages` +
      `?limit=${limit}&include_parts=${includeParts ? "true" : "false"}`;
    return readMessages(field(await GatewayClient.get(path), "items"), limit);
  },

  async memoryLearningNotes(category: string, search: string, limit = 200): Promise<LearningNote[]> {
    let path = `/v1/memory/learning-notes?limit=${limit}`;
    if (category && category !== "all") path += `&category=${encodeURIComponent(category)}`;
    const q = search.trim();
    if (q) path += `&q=${encodeURIComponent(q)}`;
    return readList(field(await GatewayClient.get(path), "notes"), "learning notes", readLearningNote, limit);
  },

  async memoryDeleteLearningNote(noteId: string): Promise<void> {
    await GatewayClient.send(`/v1/memory/learning-notes/${pathSegment(noteId)}`, "DELETE");
  },

  /** The persona text the agent is given, or null. */
  async memorySoul(): Promise<string | null> {
    return optionalText(field(await GatewayClient.get("/v1/memory/soul"), "content"));
  },

  async memoryAgentNotes(limit = 50): Promise<AgentNote[]> {
    const raw = await GatewayClient.get(`/v1/memory/agent-notes?limit=${limit}`);
    return readList(field(raw, "notes"), "agent notes", readAgentNote, limit);
  },
};
