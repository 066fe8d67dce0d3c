// Channels: conversations between the user and agents, their messages, the event stream that carries
// new messages, and the inbox that local agents poll.
import { randomUUID } from "node:crypto";
import { fail } from "../shared/http.mjs";
import { HANDLED, eventWriter, findOr404, int, now, parseJsonBody, requireText, startEventStream } from "./http.mjs";
import { anyAgent } from "./routes-agents.mjs";

function storeChannelMessage(gw, conversation, fields) {
  const record = {
    id: `msg-${randomUUID()}`,
    conversation_id: conversation.id,
    sender_type: fields.sender_type,
    sender_id: fields.sender_id,
    direction: fields.sender_type === "user" ? "inbound" : "outbound",
    body: fields.body,
    payload: fields.payload ?? {},
    status: "delivered",
    created_at: now(),
  };
  gw.state.channelMessages.push(record);
  conversation.last_message_at = record.created_at;
  return record;
}

/** What a user's message sets in motion: cloud agents answer, local agents get an inbox item. */
function routeToAgents(gw, conversation, message) {
  for (const p of conversation.participants) {
    if (p.participant_type !== "agent") continue;
    const agent = anyAgent(gw).find((a) => a.id === p.participant_id);
    if (!agent) continue;
    if (agent.type === "local") {
      const item = {
        seq: ++gw.state.inboxSeq,
        conversation_id: conversation.id,
        agent_id: agent.id,
        message: { id: message.id, body: message.body },
      };
      gw.state.inbox.push(item);
      gw.pushChannelEvent({
        type: "local_run_request",
        conversation_id: conversation.id,
        agent_id: agent.id,
        message: { id: message.id, body: message.body },
      });
    } else {
      setTimeout(() => {
        if (!gw.state.conversations.includes(conversation)) return;
        const reply = storeChannelMessage(gw, conversation, {
          sender_type: "agent",
          sender_id: agent.id,
          body: `${agent.label} here — noted: “${message.body}”.`,
        });
        gw.pushChannelEvent({ type: "channel_message", conversation_id: conversation.id, message: reply });
      }, 300);
    }
  }
}

const conversationOf = (ctx) => {
  const { state } = ctx.gw;
  findOr404(state.channels, (c) => c.id === ctx.params.channel, "Channel");
  return findOr404(
    state.conversations,
    (c) => c.id === ctx.params.conversation && c.channel_id === ctx.params.channel,
    "Conversation",
  );
};

const publicConversation = ({ channel_id: _c, ...rest }) => rest;

export const channelRoutes = [
  { method: "GET", path: "/v1/channels", auth: true, handler: ({ gw }) => ({ json: gw.state.channels }) },
  {
    method: "GET",
    path: "/v1/channels/inbox",
    auth: true,
    handler({ gw, query }) {
      const since = int(query.get("since"), 0);
      const items = gw.state.inbox.filter((i) => i.seq > since);
      const cursor = String(items.length ? items[items.length - 1].seq : Math.max(since, gw.state.inboxSeq));
      return { json: { cursor, items: items.map(({ seq: _s, ...item }) => item) } };
    },
  },
  {
    method: "GET",
    path: "/v1/channels/stream",
    auth: true,
    handler(ctx) {
      startEventStream(ctx.res, ctx.cors);
      const writer = eventWriter(ctx);
      const stream = {
        send: (event) => writer.send(event),
        end: () => ctx.res.end(),
      };
      ctx.res.write(": connected\n\n");
      const heartbeat = setInterval(() => ctx.res.write(": keep-alive\n\n"), 15_000);
      ctx.gw.channelStreams.add(stream);
      ctx.res.on("close", () => {
        clearInterval(heartbeat);
        ctx.gw.channelStreams.delete(stream);
      });
      if (ctx.dropStreamAfter === 0) ctx.res.socket?.destroy();
      return HANDLED;
    },
  },
  {
    method: "POST",
    path: "/v1/channels/agent/message",
    auth: true,
    handler({ gw, body }) {
      const { from_agent_id: fromId, conversation_id: conversationId, body: text } = parseJsonBody(body);
      findOr404(anyAgent(gw), (a) => a.id === fromId, "Agent");
      const conversation = findOr404(gw.state.conversations, (c) => c.id === conversationId, "Conversation");
      const record = storeChannelMessage(gw, conversation, {
        sender_type: "agent",
        sender_id: fromId,
        body: String(text ?? ""),
      });
      gw.pushChannelEvent({ type: "channel_message", conversation_id: conversation.id, message: record });
      return { json: record };
    },
  },
  {
    method: "GET",
    path: "/v1/channels/:channel/conversations",
    auth: true,
    handler({ gw, params }) {
      findOr404(gw.state.channels, (c) => c.id === params.channel, "Channel");
      return { json: gw.state.conversations.filter((c) => c.channel_id === params.channel).map(publicConversation) };
    },
  },
  {
    method: "POST",
    path: "/v1/channels/:channel/conversations",
    auth: true,
    handler({ gw, params, body, user }) {
      findOr404(gw.state.channels, (c) => c.id === params.channel, "Channel");
      const { kind, agent_ids: agentIds } = parseJsonBody(body);
      if (kind !== "direct" && kind !== "agent_to_agent") fail(422, "kind must be direct or agent_to_agent");
      if (!Array.isArray(agentIds) || agentIds.length === 0) fail(422, "agent_ids must list at least one agent");
      const agents = agentIds.map((id) => findOr404(anyAgent(gw), (a) => a.id === id, "Agent"));
      const participants = [
        ...(kind === "direct" ? [{ participant_type: "user", participant_id: user.id, agent_session_id: null }] : []),
        ...agents.map((a) => ({
          participant_type: "agent",
          participant_id: a.id,
          agent_session_id: `ses-${randomUUID()}`,
        })),
      ];
      const conversation = {
        id: `cnv-${randomUUID()}`,
        channel_id: params.channel,
        kind,
        title: agents.map((a) => a.label).join(", "),
        participants,
        last_message_at: null,
        created_at: now(),
      };
      gw.state.conversations.unshift(conversation);
      return { status: 201, json: publicConversation(conversation) };
    },
  },
  {
    method: "DELETE",
    path: "/v1/channels/:channel/conversations/:conversation",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      const { state } = ctx.gw;
      state.conversations = state.conversations.filter((c) => c !== conversation);
      state.channelMessages = state.channelMessages.filter((m) => m.conversation_id !== conversation.id);
      return { json: { deleted: true, id: conversation.id } };
    },
  },
  {
    method: "GET",
    path: "/v1/channels/:channel/conversations/:conversation/messages",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      const all = ctx.gw.state.channelMessages.filter((m) => m.conversation_id === conversation.id);
      return { json: all.slice(-int(ctx.query.get("limit"), 100)) };
    },
  },
  {
    method: "POST",
    path: "/v1/channels/:channel/conversations/:conversation/messages",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      const { body: text, model_id: modelId } = parseJsonBody(ctx.body);
      requireText(text, "body");
      const record = storeChannelMessage(ctx.gw, conversation, {
        sender_type: "user",
        sender_id: ctx.user.id,
        body: text,
        payload: modelId ? { model_id: modelId } : {},
      });
      routeToAgents(ctx.gw, conversation, record);
      return { status: 201, json: record };
    },
  },
  {
    method: "POST",
    path: "/v1/channels/:channel/conversations/:conversation/join",
    auth: true,
    handler(ctx) {
      const conversation = conversationOf(ctx);
      if (!conversation.participants.some((p) => p.participant_id === ctx.user.id)) {
        conversation.participants.push({
          participant_type: "user",
          participant_id: ctx.user.id,
          agent_session_id: null,
        });
      }
      return { json: { joined: true } };
    },
  },
];
