import { ensureRemoteConnection } from "../../lib/agents/remoteConnection";
import { getRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { channelsApi } from "../../lib/api/channels";
import type { Agent, Channel, Conversation } from "../../lib/api/types";
import { usageApi } from "../../lib/api/usage";
import { latestOnly } from "../../lib/async/latest";
import { usePanelStore } from "../../lib/agents/panelStore";
import { MESSAGE_LIMIT } from "./channelsStore";

// A direct conversation with one cloud agent continues in the chat panel, in the agent's stored session
// for it. The chat is rebuilt from the stored session (else from the channel's messages) unless it already
// shows that session. Of several conversations opened one after another, only the last one's history
// reaches the chat.

export const SESSION_MESSAGE_LIMIT = 200;
const SEED = "seed-";
const SEED_RUN = "seed-run-";

const opens = latestOnly();

export function chatSessionId(conversation: Conversation, agent: Agent): string {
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
    const runtime = useAgentRuntimeStore.getState();
    runtime.ensureRuntime(agent.id);
    runtime.clearMessages(agent.id);
    await rebuildChat(agent.id, conversation.id, sessionId, channel, current);
  }
  if (current()) usePanelStore.getState().openAgentTab(agent);
}

function addAgentMessage(agentId: string, id: string, content: string): void {
  const runtime = useAgentRuntimeStore.getState();
  runtime.addAgentMessage(agentId, SEED + id, SEED_RUN + id);
  runtime.finalizeAgentMessage(agentId, SEED_RUN + id, content);
}

/** Never reports a failure: the stored session, else the channel's messages, else an empty chat. */
async function rebuildChat(
  agentId: string,
  conversationId: string,
  sessionId: string,
  channel: Channel | null,
  current: () => boolean,
): Promise<void> {
  const runtime = useAgentRuntimeStore.getState();
  try {
    const stored = await usageApi.memorySessionMessages(sessionId, SESSION_MESSAGE_LIMIT);
    const kept = (Array.isArray(stored) ? stored : []).filter((m) => m?.role === "user" || m?.role === "assistant");
    if (!current()) return;
    if (kept.length > 0) {
      for (const m of kept) {
        if (m.role === "user") runtime.addUserMessage(agentId, SEED + m.message_id, m.content);
        else addAgentMessage(agentId, m.message_id, m.content);
      }
      return;
    }
  } catch {
    // Falls back to the channel's messages.
  }
  if (channel === null) return;
  try {
    const messages = await channelsApi.messages(channel.id, conversationId, MESSAGE_LIMIT);
    if (!current() || !Array.isArray(messages)) return;
    for (const m of messages) {
      if (m.sender_type === "agent") addAgentMessage(agentId, m.id, m.body);
      else runtime.addUserMessage(agentId, SEED + m.id, m.body);
    }
  } catch {
    // An empty chat.
  }
}
