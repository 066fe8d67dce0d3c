// Texts the Memory page shows.

export const MEMORY_TITLE = "Memory";
export const CONVERSATIONS_TAB = "Conversations";
export const CONVERSATIONS_ICON = "◉";
export const CONTEXT_TAB = "Context Memories";
export const CONTEXT_ICON = "◈";

export const SHOW_MORE = "Show more";
export const SHOW_LESS = "Show less";

// Conversations
export const SEARCH_CONVERSATIONS = "Search conversations…";
export const SEARCH = "Search";
export const SEARCH_BUSY = "…";
export const CLEAR = "✕";
export const CLEAR_SEARCH_TIP = "Clear search";
export const SEARCH_HINT = "Searches the text of every message, not just the last one.";
export const searchingFor = (query: string) => `Conversations containing “${query}”`;
export const LOADING_SESSIONS = " Loading sessions…";
export const noMatch = (query: string) => `No conversations match “${query}”.`;
export const SHOW_ALL_CONVERSATIONS = "Show all conversations";
export const NO_SESSIONS = "No conversation sessions found yet.";
export const NO_SESSIONS_HINT = "Sessions are saved automatically when you chat with Zideve AI.";
export const LOADING_MORE = "Loading more…";
export const loadMore = (n: number) => `Load ${n} more sessions…`;
export const ALL_LOADED = "All sessions loaded";
export const OPEN_FAILED_PREFIX = "Could not open that conversation: ";

export const CURRENT_BADGE = "current";
export const OPEN_IN_CHAT_TIP = "Open this conversation in the chat window";
export const LOADING_MESSAGES = " Loading messages…";
export const NO_MESSAGES = "No messages found.";

const plural = (n: number) => (n === 1 ? "" : "s");
/** A session's title when it has no text of its own. */
export const messagesTitle = (n: number) => `${n} message${plural(n)}`;
export const msgCount = (n: number) => `${n} msg${plural(n)}`;

// Context memories
export const SOUL_HEADING = "Injected System Prompt";
export const SOUL_NOTE = "— injected as soul on every run";
export const LOADING = "Loading…";
export const NO_SOUL = "SOUL.md not found.";
export const SOUL_BOX_TITLE = "◈ SOUL.md";

export const AGENT_NOTES_HEADING = "Agent Notes";
export const AGENT_NOTES_NOTE = "— written by the agent with the `memory` tool";
export const NO_AGENT_NOTES = "No agent notes yet.";
export const AGENT_NOTE_LABEL = "note";
export const showAllNotes = (n: number) => `Show all ${n} notes ▼`;
export const SHOW_FEWER_NOTES = "Show less ▲";

export const LEARNING_HEADING = "Learning Notes";
export const LEARNING_NOTE = "— auto-saved after each run; recalled via vector search";
export const notesBadge = (n: number) => `${n} notes`;
export const REFRESH = "↻";
export const REFRESH_TIP = "Refresh";
export const SEARCH_NOTES = "Search notes…";
export const LOADING_NOTES = " Loading…";
export const NO_NOTES_MARK = "◎";
export const NO_NOTES = "No learning notes yet.";
export const NO_NOTES_HINT = "Saved automatically after each conversation or via the `reflect` tool.";
export const DELETE_NOTE = "✕";
export const DELETE_NOTE_TIP = "Delete note";
export const CONFIRM = "Confirm";
export const CANCEL = "Cancel";
export const importanceTip = (n: number) => `importance ${n}/5`;
export const DELETE_FAILED_LOG = "delete note failed:";
