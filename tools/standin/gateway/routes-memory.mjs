// The user's memory: past sessions and their messages, learning notes, the soul and the agents' notes.
import { randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { findOr404, int, now } from "./http.mjs";

/** Adds a chat message to the session's memory (a session seen for the first time is started). */
export function recordMemory(state, sessionId, role, content) {
  if (!sessionId) return;
  let session = state.memorySessions.find((s) => s.session_id === sessionId);
  if (!session) {
    session = { session_id: sessionId, message_count: 0, updated_at: now(), last_user_msg: null };
    state.memorySessions.unshift(session);
    state.memoryMessages[sessionId] = [];
  }
  const runId = `run-${randomUUID().slice(0, 8)}`;
  state.memoryMessages[sessionId].push({
    message_id: `mm-${randomUUID().slice(0, 8)}`,
    run_id: runId,
    role,
    content,
    token_count: null,
    created_at: now(),
  });
  session.message_count += 1;
  session.updated_at = now();
  if (role === "user") session.last_user_msg = content;
}

export const memoryRoutes = [
  {
    method: "GET",
    path: "/v1/memory/sessions",
    auth: true,
    handler({ gw, query }) {
      const q = (query.get("q") ?? "").trim().toLowerCase();
      const limit = int(query.get("limit"), 16);
      const offset = int(query.get("offset"), 0);
      const sessions = gw.state.memorySessions
        .map((s) => {
          if (!q) return { ...s, match_snippet: null };
          const hit = (gw.state.memoryMessages[s.session_id] ?? []).find((m) => m.content.toLowerCase().includes(q));
          return hit ? { ...s, match_snippet: hit.content.slice(0, 160) } : null;
        })
        .filter(Boolean);
      return { json: { sessions: sessions.slice(offset, offset + limit) } };
    },
  },
  {
    method: "GET",
    path: "/v1/memory/sessions/:id/messages",
    auth: true,
    handler({ gw, params, query }) {
      const messages = gw.state.memoryMessages[params.id] ?? fail(404, "Session not found");
      const includeParts = query.get("include_parts") === "true";
      const items = messages.slice(-int(query.get("limit"), 200)).map((m) => (includeParts ? { ...m, parts: [] } : m));
      return { json: { items } };
    },
  },
  {
    method: "GET",
    path: "/v1/memory/learning-notes",
    auth: true,
    handler({ gw, query }) {
      const category = query.get("category");
      const q = (query.get("q") ?? "").trim().toLowerCase();
      const notes = gw.state.learningNotes
        .filter((n) => !category || n.category === category)
        .filter((n) => !q || n.content.toLowerCase().includes(q) || n.tags.some((t) => t.includes(q)))
        .slice(0, int(query.get("limit"), 200));
      return { json: { notes } };
    },
  },
  {
    method: "DELETE",
    path: "/v1/memory/learning-notes/:id",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.learningNotes, (n) => n.note_id === params.id, "Learning note");
      gw.state.learningNotes = gw.state.learningNotes.filter((n) => n.note_id !== params.id);
      return { json: { deleted: true, note_id: params.id } };
    },
  },
  { method: "GET", path: "/v1/memory/soul", auth: true, handler: ({ gw }) => ({ json: { content: gw.state.soul } }) },
  {
    method: "GET",
    path: "/v1/memory/agent-notes",
    auth: true,
    handler: ({ gw, query }) => ({ json: { notes: gw.state.agentNotes.slice(0, int(query.get("limit"), 50)) } }),
  },
];
