import { agentsApi } from "../../lib/api/agents";
import { channelsApi } from "../../lib/api/channels";
import type { Agent, Channel, ChannelMessageRecord, Conversation } from "../../lib/api/types";
import { pageVisits } from "../../lib/async/pageVisits";
import { ChannelStream, type ChannelEvent } from "../../lib/channels/channelStream";
import { errorText } from "../../lib/format/errorText";
import { chatAgent } from "./channelLabels";
import { MESSAGE_LIMIT, channelsInitialState, mergeMessages, useChannelsStore, withMessage } from "./channelsStore";
import { openConversationInChat } from "./openInChat";

// The Channels page's side effects. Only answers of the current visit write the page; of overlapping
// list loads only the newest does, and a thread's messages are kept only while that thread is still the
// open one, so a quick switch between conversations never shows another thread's messages.

const set = useChannelsStore.setState;
const get = useChannelsStore.getState;
const visits = pageVisits();

/** The channel the page uses: the one of type "zideve", else the first. */
function pickChannel(channels: unknown): Channel | null {
  if (!Array.isArray(channels)) return null;
  const usable = channels.filter((c): c is Channel => c !== null && typeof c === "object" && typeof c.id === "string");
  return usable.find((c) => c.type === "zideve") ?? usable[0] ?? null;
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** Shows the page afresh and follows the stream while it is shown. Answers its stop. */
export function startChannelsPage(): () => void {
  const stop = visits.start();
  set(channelsInitialState());
  void loadPage();
  visits.onStop(ChannelStream.subscribe(onStreamEvent));
  return stop;
}

/** The channel, its conversations and the agents: when the page is shown, and by a failed load's Reload. */
export async function loadPage(): Promise<void> {
  const open = visits.during();
  set({ loading: true, error: null });
  try {
    const channel = pickChannel(await channelsApi.list());
    if (!open()) return;
    set({ channel });
    const [conversations, agents] = await Promise.all([
      channel === null ? Promise.resolve([]) : channelsApi.conversations(channel.id),
      agentsApi.list().catch((): Agent[] => []),
    ]);
    if (open())
      set({ conversations: listOf<Conversation>(conversations), agents: listOf<Agent>(agents), loaded: true });
  } catch (error) {
    if (open()) set({ error: errorText(error) });
  } finally {
    if (open()) set({ loading: false });
  }
}

async function reloadConversations(): Promise<void> {
  const { channel } = get();
  if (channel === null) return;
  const current = visits.request("list");
  try {
    const conversations = await channelsApi.conversations(channel.id);
    if (current()) set({ conversations: listOf<Conversation>(conversations) });
  } catch (error) {
    if (current()) set({ error: errorText(error) });
  }
}

/** The open conversation's messages; an answer for a thread that is no longer open is dropped. */
async function loadThread(conversationId: string): Promise<void> {
  const { channel } = get();
  const current = visits.request("thread");
  const valid = () => current() && get().openId === conversationId;
  if (channel === null) {
    set({ messages: [] });
    return;
  }
  try {
    const messages = await channelsApi.messages(channel.id, conversationId, MESSAGE_LIMIT);
    // A live message that came while the history was on its way stays.
    if (valid()) set((s) => ({ messages: mergeMessages(listOf<ChannelMessageRecord>(messages), s.messages) }));
  } catch (error) {
    if (valid()) set({ error: errorText(error) });
  }
}

/** A row's click or a created conversation: a direct one with a cloud agent opens in the chat panel. */
export function openConversation(conversation: Conversation): void {
  const agent = chatAgent(conversation, get().agents);
  if (agent !== null) {
    void openConversationInChat(conversation, agent, get().channel);
    return;
  }
  set({ openId: conversation.id, messages: [], error: null });
  void loadThread(conversation.id);
}

export function closeThread(): void {
  visits.drop("thread");
  set({ openId: null, messages: [] });
}

function onStreamEvent(event: ChannelEvent): void {
  if (event.type !== "channel_message") return;
  const message = event.message;
  if (message === null || typeof message !== "object") return;
  const conversationId = typeof event.conversation_id === "string" ? event.conversation_id : "";
  const { channel, openId } = get();
  if (channel !== null && conversationId !== "") void reloadConversations();
  if (conversationId === "" || conversationId !== openId) return;
  const fields = message as Record<string, unknown>;
  if (typeof fields.id !== "string" || fields.id === "") return;
  const text = (key: string) => (typeof fields[key] === "string" ? (fields[key] as string) : "");
  const record: ChannelMessageRecord = {
    id: fields.id,
    conversation_id: conversationId,
    sender_type: text("sender_type"),
    sender_id: text("sender_id") || null,
    direction: text("direction"),
    body: text("body"),
    payload: {},
    status: "sent",
    created_at: text("created_at") || new Date().toISOString(),
  };
  set((s) => ({ messages: withMessage(s.messages, record) }));
}

export async function sendDraft(): Promise<void> {
  const { channel, openId, draft, sending } = get();
  const body = draft.trim();
  if (channel === null || openId === null || body === "" || sending) return;
  const open = visits.during();
  set({ sending: true, error: null });
  try {
    const stored = await channelsApi.postMessage(channel.id, openId, body);
    if (!open()) return;
    set((s) => ({
      draft: s.draft === draft ? "" : s.draft,
      // The thread may have changed while the message was on its way.
      messages:
        s.openId === openId && stored !== null && typeof stored === "object" && typeof stored.id === "string"
          ? withMessage(s.messages, stored)
          : s.messages,
    }));
  } catch (error) {
    if (open()) set({ error: errorText(error) });
  } finally {
    if (open()) set({ sending: false });
  }
}

export async function joinOpenThread(): Promise<void> {
  const { channel, openId } = get();
  if (channel === null || openId === null) return;
  const open = visits.during();
  try {
    await channelsApi.join(channel.id, openId);
    if (open()) await reloadConversations();
  } catch (error) {
    if (open()) set({ error: errorText(error) });
  }
}

export async function deleteConversation(id: string): Promise<void> {
  const { channel, deletingId } = get();
  if (channel === null || deletingId !== null) return;
  const open = visits.during();
  set({ deletingId: id, error: null });
  try {
    await channelsApi.deleteConversation(channel.id, id);
    if (!open()) return;
    set((s) => ({ conversations: s.conversations.filter((c) => c.id !== id) }));
    if (get().openId === id) closeThread();
  } catch (error) {
    if (open()) set({ error: errorText(error) });
  } finally {
    if (open()) set({ deletingId: null, confirmDeleteId: null });
  }
}

export async function createConversation(kind: "direct" | "agent_to_agent", agentIds: string[]): Promise<void> {
  const { channel, creating } = get();
  if (channel === null || creating) return;
  const open = visits.during();
  set({ creating: true, dialogError: null });
  try {
    const created = await channelsApi.createConversation(channel.id, kind, agentIds);
    if (!open()) return;
    await reloadConversations();
    set({ dialogOpen: false });
    if (created !== null) openConversation(created);
  } catch (error) {
    if (open()) set({ dialogError: errorText(error) });
  } finally {
    if (open()) set({ creating: false });
  }
}
