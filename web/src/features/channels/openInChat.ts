import { ensureRemoteConnection } from "../../lib/agents/remoteConnection";
import { runDriverFor, type StoredChatMessage } from "../../lib/agents/runDriver";
import { getRuntime } from "../../lib/agents/runtimeStore";
import { storedChatMessages } from "../../lib/agents/storedMessages";
import { channelsApi } from "../../lib/api/channels";
import type { Agent, Channel, ChannelMessageRecord, Conversation } from "../../lib/api/types";
import { usageApi } from "../../lib/api/usage";
import { latestOnly } from "../../lib/async/latest";
import { usePanelStore } from "../../lib/agents/panelStore";
import { MESSAGE_LIMIT } from "./channelsStore";

// A direct conversation with one cloud agent continues in the chat panel, in the agent's stored session
// for it. The chat is rebuilt from the stored session (else from the channel's messages) unless it already
// shows that session. Of several conversations opened one after another, only the last one's history
// reaches the chat.

const SESSION_MESSAGE_LIMIT = 200;
const REPLAY_PREFIX = "seed";

const opens = latestOnly();

function chatSessionId(conversation: Conversation, agent: Agent): string {
  const participant = conversation.participants.find(
    (p) => p.participant_type === "agent" && p.participant_id === agent.id,
  );
  return participant?.agent_session_id || `chan_${conversation.id}_${agent.id}`;
}

export async function openConversationInChat(
  conversation: Conversation,
  agent: Agent,
  channel: Channel | null,
): Promise<void> {
  const current = opens.begin();
  const sessionId = chatSessionId(conversation, agent);
  const connection = ensureRemoteConnection(agent.id);
  const before = getRuntime(agent.id);
  const shown = before.sessionId === sessionId && before.messages.length > 0;
  connection.openSession(sessionId);
  if (!shown) {
    const driver = runDriverFor(agent.id);
    // The other session's chat goes at once; the history follows when it has arrived.
    driver.clear();
    const history = await loadHistory(conversation.id, sessionId, channel);
    if (!current()) return;
    driver.replay(REPLAY_PREFIX, history);
  }
  if (current()) usePanelStore.getState().openAgentTab(agent);
}

function channelChatMessages(messages: readonly ChannelMessageRecord[]): StoredChatMessage[] {
  return messages.map((m) => ({ key: m.id, role: m.sender_type === "agent" ? "agent" : "user", text: m.body }));
}

/** Never fails: the stored session, else the channel's messages, else nothing. */
async function loadHistory(
  conversationId: string,
  sessionId: string,
  channel: Channel | null,
): Promise<StoredChatMessage[]> {
  try {
    const stored = await usageApi.memorySessionMessages(sessionId, SESSION_MESSAGE_LIMIT);
    const kept = storedChatMessages(Array.isArray(stored) ? stored : []);
    if (kept.length > 0) return kept;
  } catch {
    // Falls back to the channel's messages.
  }
  if (channel === null) return [];
  try {
    const messages = await channelsApi.messages(channel.id, conversationId, MESSAGE_LIMIT);
    return Array.isArray(messages) ? channelChatMessages(messages) : [];
  } catch {
    return [];
  }
}
