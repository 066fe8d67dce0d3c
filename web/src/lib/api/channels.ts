import { GatewayClient } from "../gateway/client";
import type { Channel, ChannelMessageRecord, Conversation, InboxPage } from "./types";

const conversationPath = (channelId: string, conversationId: string) =>
  `/v1/channels/${channelId}/conversations/${conversationId}`;

/** Channel conversations between the user and agents, and the local agent's inbox. */
export const channelsApi = {
  list(): Promise<Channel[]> {
    return GatewayClient.get<Channel[]>("/v1/channels");
  },

  conversations(channelId: string): Promise<Conversation[]> {
    return GatewayClient.get<Conversation[]>(`/v1/channels/${channelId}/conversations`);
  },

  createConversation(channelId: string, kind: "direct" | "agent_to_agent", agentIds: string[]): Promise<Conversation> {
    return GatewayClient.request<Conversation>(`/v1/channels/${channelId}/conversations`, "POST", {
      kind,
      agent_ids: agentIds,
    });
  },

  /** Oldest first. */
  messages(channelId: string, conversationId: string, limit = 100): Promise<ChannelMessageRecord[]> {
    return GatewayClient.get<ChannelMessageRecord[]>(
      `${conversationPath(channelId, conversationId)}/messages?limit=${limit}`,
    );
  },

  postMessage(
    channelId: string,
    conversationId: string,
    body: string,
    modelId?: string,
  ): Promise<ChannelMessageRecord> {
    const payload = modelId ? { body, model_id: modelId } : { body };
    return GatewayClient.request<ChannelMessageRecord>(
      `${conversationPath(channelId, conversationId)}/messages`,
      "POST",
      payload,
    );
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
