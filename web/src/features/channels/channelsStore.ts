import { create } from "zustand";
import type { Agent, Channel, ChannelMessageRecord, Conversation } from "../../lib/api/types";

// The Channels page's state for one visit.

/** How many of a conversation's latest messages are shown. */
export const MESSAGE_LIMIT = 100;

export interface ChannelsState {
  channel: Channel | null;
  conversations: Conversation[];
  agents: Agent[];
  /** The conversation shown in the thread view, if any. */
  openId: string | null;
  messages: ChannelMessageRecord[];
  draft: string;
  loading: boolean;
  /** The conversations arrived this visit: until then the list has nothing to say, not even "none". */
  loaded: boolean;
  error: string | null;
  sending: boolean;
  dialogOpen: boolean;
  creating: boolean;
  dialogError: string | null;
  /** The row whose trash button asks "Delete?". */
  confirmDeleteId: string | null;
  deletingId: string | null;
}

export function channelsInitialState(): ChannelsState {
  return {
    channel: null,
    conversations: [],
    agents: [],
    openId: null,
    messages: [],
    draft: "",
    loading: true,
    loaded: false,
    error: null,
    sending: false,
    dialogOpen: false,
    creating: false,
    dialogError: null,
    confirmDeleteId: null,
    deletingId: null,
  };
}

export const useChannelsStore = create<ChannelsState>()(channelsInitialState);

export function setDraft(draft: string): void {
  useChannelsStore.setState({ draft });
}

export function openDialog(): void {
  if (useChannelsStore.getState().channel === null) return;
  useChannelsStore.setState({ dialogOpen: true, dialogError: null });
}

export function closeDialog(): void {
  useChannelsStore.setState({ dialogOpen: false, dialogError: null });
}

export function askDelete(id: string): void {
  useChannelsStore.setState({ confirmDeleteId: id });
}

/** Adds a message unless one with its id is listed (the stream and the post's answer may both bring it). */
export function withMessage(
  messages: readonly ChannelMessageRecord[],
  message: ChannelMessageRecord,
): ChannelMessageRecord[] {
  return messages.some((m) => m.id === message.id) ? [...messages] : [...messages, message];
}

/**
 * A thread's loaded history with the messages listed meanwhile (the stream's, a post's answer): the
 * history in its order, then each listed message it does not hold, in their order.
 */
export function mergeMessages(
  history: readonly ChannelMessageRecord[],
  listed: readonly ChannelMessageRecord[],
): ChannelMessageRecord[] {
  const ids = new Set(history.map((m) => m.id));
  return [...history, ...listed.filter((m) => !ids.has(m.id))];
}
