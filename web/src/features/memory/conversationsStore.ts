import { create } from "zustand";
import type { MemoryMessage, MemorySession } from "../../lib/api/types";

// The Conversations tab's state for one visit: the listed sessions and their paging, the search, the
// stored messages of the cards opened so far, and the conversation being opened in the chat.

/** A card's stored messages: asked for, answered, or failed. */
export type SessionMessages =
  { status: "loading" } | { status: "loaded"; items: MemoryMessage[] } | { status: "failed"; error: string };

export interface ConversationsState {
  sessions: MemorySession[];
  loading: boolean;
  /** A page of sessions arrived this visit: until then "none found" would be a guess. */
  loaded: boolean;
  /** The load under way appends a page (a replacing load keeps the list shown until it is answered). */
  loadingMore: boolean;
  error: string | null;
  /** More sessions exist after the listed ones. */
  more: boolean;
  nextOffset: number;
  /** The search field's text, and the search the list shows. */
  field: string;
  query: string;
  messages: Readonly<Record<string, SessionMessages>>;
  /** The session being opened in the chat, if any. */
  opening: string | null;
}

export function conversationsInitialState(): ConversationsState {
  return {
    sessions: [],
    loading: false,
    loaded: false,
    loadingMore: false,
    error: null,
    more: false,
    nextOffset: 0,
    field: "",
    query: "",
    messages: {},
    opening: null,
  };
}

export const useConversationsStore = create<ConversationsState>()(conversationsInitialState);

export function setSearchField(field: string): void {
  useConversationsStore.setState({ field });
}
