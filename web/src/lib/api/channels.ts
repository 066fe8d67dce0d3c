import { GatewayClient } from "../gateway/client";
import { isRecord, optionalText, readList, readOne, text, type RawRecord } from "./readRecord";
import type { Channel, ChannelMessageRecord, Conversation, InboxPage, Participant } from "./types";
import { pathSegment } from "./pathSegment";

/** Without an id nothing could address an entry. */
function readChannel(r: RawRecord): Channel | null {
  const id = text(r.id);
  return id === "" ? null : { id, type: text(r.type) };
}

function readParticipant(r: RawRecord): Participant | null {
  const participant_id = text(r.participant_id);
  if (participant_id === "") return null;
  return {
    participant_type: text(r.participant_type),
    participant_id,
    agent_session_id: optionalText(r.agent_session_id),
  };
}

function readConversation(r: RawRecord): Conversation | null {
  const id = text(r.id);
  if (id === "") return null;
  return {
    id,
    kind: text(r.kind),
    title: optionalText(r.title),
    participants: readList(r.participants, "conversation participants", readParticipant),
    last_message_at: optionalText(r.last_message_at),
    created_at: text(r.created_at),
  };
}

function readChannelMessage(r: RawRecord): ChannelMessageRecord | null {
  const id = text(r.id);
  if (id === "") return null;
  return {
    id,
    conversation_id: text(r.conversation_id),
    sender_type: text(r.sender_type),
    sender_id: optionalText(r.sender_id),
    direction: text(r.direction),
    body: text(r.body),
    payload: isRecord(r.payload) ? r.payload : {},
    status: text(r.status),
    created_at: text(r.created_at),
  };
}

const conversationPath = (channelId: string, conversationId: string) =>
  `/v1/channels/${pathSegment(channelId)}/conversations/${pathSegment(conversationId)}`;

/** Channel conversations between the user and agents, and the local agent's inbox. */
export const channelsApi = {
  async list(): Promise<Channel[]> {
    return readList(await GatewayClient.get("/v1/channels"), "channels", readChannel);
  },

  async conversations(channelId: string): Promise<Conversation[]> {
    const raw = await GatewayClient.get(`/v1/channels/${pathSegment(channelId)}/conversations`);
    return readList(raw, "conversations", readConversation);
  },

  /** The new conversation, or null when the answer does not hold it. */
  async createConversation(
    channelId: string,
    kind: "direct" | "agent_to_agent",
    agentIds: string[],
  ): Promise<Conversation | null> {
    const raw = await GatewayClient.request(`/v1/channels/${pathSegment(channelId)}/conversations`, "POST", {
      kind,
      agent_ids: agentIds,
    });
    return readOne(raw, "new conversation", readConversation);
  },

  /** Oldest first, at most `limit`. */
  async messages(channelId: string, conversationId: string, limit = 100): Promise<ChannelMessageRecord[]> {
    const raw = await GatewayClient.get(`${conversationPath(channelId, conversationId)}/messages?limit=${limit}`);
    return readList(raw, "channel messages", readChannelMessage, limit);
  },

  /** The stored message, or null when the answer does not hold it. */
  async postMessage(
    channelId: string,
    conversationId: string,
    body: string,
    modelId?: string,
  ): Promise<ChannelMessageRecord | null> {
    const payload = modelId ? { body, model_id: modelId } : { body };
    const raw = await GatewayClient.request(`${conversationPath(channelId, conversationId)}/messages`, "POST", payload);
    return readOne(raw, "posted message", readChannelMessage);
  },

  async deleteConversation(channelId: string, conversationId: string): Promise<void> {
    await GatewayClient.send(conversationPath(channelId, conversationId), "DELETE");
  },

  async join(channelId: string, conversationId: string): Promise<void> {
    await GatewayClient.request(`${conversationPath(channelId, conversationId)}/join`, "POST");
  },

  /** Messages waiting for a local agent; hand the answered `cursor` back as `since` next time. */
  inbox(cursor?: string): Promise<InboxPage> {
    const query = cursor ? `?since=${encodeURIComponent(cursor)}` : "";
    return GatewayClient.get<InboxPage>("/v1/channels/inbox" + query);
  },

  /** `session`: the token of the session the run began in, when it is not the stored one. */
  async agentMessage(fromAgentId: string, conversationId: string, body: string, session?: string): Promise<void> {
    await GatewayClient.request(
      "/v1/channels/agent/message",
      "POST",
      { from_agent_id: fromAgentId, conversation_id: conversationId, body },
      "main",
      session,
    );
  },
};
