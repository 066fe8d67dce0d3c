import { usageApi } from "../../lib/api/usage";
import type { Agent } from "../../lib/api/types";
import { latestOnly } from "../../lib/async/latest";
import { pageVisits } from "../../lib/async/pageVisits";
import { errorText } from "../../lib/format/errorText";
import { conversationsInitialState, useConversationsStore, type SessionMessages } from "./conversationsStore";
import { showStoredConversation } from "./openInChat";
import { OPEN_FAILED_PREFIX } from "./texts";

// The Conversations tab's requests. Only the newest list load of the current visit writes the list:
// an answer to an earlier search, clear or "Load more" that arrives late is dropped, as is anything that
// arrives after the tab was left. Of several conversations opened one after another, only the last one
// clicked reaches the chat.

export const PAGE_SIZE = 15;
const MESSAGE_LIMIT = 200;

const set = useConversationsStore.setState;
const get = useConversationsStore.getState;
const visits = pageVisits();
// Not bound to a visit: a conversation opens in the chat even when the tab was left meanwhile.
const opens = latestOnly();

/** Shows the tab afresh with the first page of every session. Answers its stop. */
export function startConversations(): () => void {
  const stop = visits.start();
  set(conversationsInitialState());
  void loadPage(0, true, "");
  return stop;
}

/** Asks for one more than a page: the extra one only tells that more exist. */
async function loadPage(offset: number, replace: boolean, query: string): Promise<void> {
  const valid = visits.request("list");
  set({ loading: true, loadingMore: !replace, error: null });
  try {
    const received = await usageApi.memorySessions(PAGE_SIZE + 1, offset, query);
    if (!valid()) return;
    const sessions = received.slice(0, PAGE_SIZE);
    set((s) => ({
      sessions: replace ? sessions : appendNew(s.sessions, sessions),
      more: received.length > PAGE_SIZE,
      nextOffset: offset + sessions.length,
      loaded: true,
    }));
  } catch (error) {
    if (valid()) set({ error: errorText(error) });
  } finally {
    if (valid()) set({ loading: false, loadingMore: false });
  }
}

/** A session listed already (the list moved on at the gateway between two pages) is not listed twice. */
function appendNew<T extends { session_id: string }>(listed: T[], page: T[]): T[] {
  const known = new Set(listed.map((s) => s.session_id));
  return [...listed, ...page.filter((s) => !known.has(s.session_id))];
}

export function search(): void {
  const query = get().field.trim();
  set({ query });
  void loadPage(0, true, query);
}

/** A failed first load, again: the list the search field asks for. */
export function reloadSessions(): void {
  void loadPage(0, true, get().query);
}

export function clearSearch(): void {
  set({ field: "", query: "" });
  void loadPage(0, true, "");
}

export function loadMore(): void {
  const { nextOffset, query } = get();
  void loadPage(nextOffset, false, query);
}

function setMessages(sessionId: string, entry: SessionMessages): void {
  set((s) => ({ messages: { ...s.messages, [sessionId]: entry } }));
}

/** A card's messages, fetched when it is first opened; a failed fetch is tried again at the next opening. */
export async function loadSessionMessages(sessionId: string): Promise<void> {
  const known = get().messages[sessionId];
  if (known !== undefined && known.status !== "failed") return;
  const open = visits.during();
  setMessages(sessionId, { status: "loading" });
  try {
    const items = await usageApi.memorySessionMessages(sessionId, MESSAGE_LIMIT);
    if (open()) setMessages(sessionId, { status: "loaded", items });
  } catch (error) {
    if (open()) setMessages(sessionId, { status: "failed", error: errorText(error) });
  }
}

/**
 * "Open in chat": the stored messages are fetched first; only when they have arrived does the agent
 * switch to the session and show them. A failure is shown on the tab and changes nothing in the chat.
 */
export async function openInChat(sessionId: string, agent: Agent): Promise<void> {
  const current = opens.begin();
  const open = visits.during();
  const shown = () => open() && current();
  set({ opening: sessionId, error: null });
  try {
    const messages = await usageApi.memorySessionMessages(sessionId, MESSAGE_LIMIT);
    // The user asked for this conversation, so it opens even when the tab was left meanwhile; a
    // conversation clicked later takes its place.
    if (current()) showStoredConversation(agent, sessionId, messages);
  } catch (error) {
    if (shown()) set({ error: OPEN_FAILED_PREFIX + errorText(error) });
  } finally {
    if (shown()) set({ opening: null });
  }
}
