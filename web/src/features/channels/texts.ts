// The Channels page's own words.

export const LOADING = "Loading channels…";
export const HEADER = "Channels";
export const NEW_BUTTON = "+ New";
export const EMPTY = "No conversations yet. Start one, or an agent will message you here.";
export const OPEN_IN_CHAT = "Open in chat ›";
export const VIEW = "View ›";
export const DELETE_TIP = "Delete conversation";
export const DELETE_CONFIRM = "Delete?";
export const DELETING = "…";
export const BACK = "←";
export const BACK_TIP = "Back to channels";
export const PLACEHOLDER = "Message…";
export const SEND = "Send";
export const NOT_JOINED = "You're viewing this thread. Join to participate.";
export const JOIN = "Join thread";

export const DIALOG_TITLE = "New conversation";
export const WITH_AGENT = "With an agent";
export const BETWEEN_AGENTS = "Between two agents";
export const HINT_DIRECT = "Pick one agent to chat with.";
export const HINT_TWO = "Pick two agents to connect.";
export const NO_AGENTS = "No agents yet — create one first.";
export const CANCEL = "Cancel";
export const CREATE = "Create";
