import type { Agent, ChannelMessageRecord, Conversation } from "../../lib/api/types";
import { readDaemonConfig } from "../../lib/settings/daemonConfig";
import { tokenSubject } from "../../lib/settings/sessionToken";

// The derived values the Channels page shows: labels, titles, times and who wrote what.

/** The signed-in user's id: the `sub` of the settings record's session token; null when unreadable. */
export function currentUserId(): string | null {
  const token = readDaemonConfig().gatewayJwt;
  return typeof token === "string" && token !== "" ? tokenSubject(token) : null;
}

export function agentLabel(agents: readonly Agent[], id: string): string {
  return agents.find((a) => a.id === id)?.label || "agent " + id.slice(0, 6);
}

const participantsOf = (c: Conversation) => (Array.isArray(c.participants) ? c.participants : []);
const agentParticipants = (c: Conversation) => participantsOf(c).filter((p) => p?.participant_type === "agent");

export function conversationTitle(c: Conversation, agents: readonly Agent[]): string {
  if (c.title) return c.title;
  const labels = agentParticipants(c).map((p) => agentLabel(agents, p.participant_id));
  return labels.length > 0 ? labels.join(", ") : "Conversation";
}

export function kindLabel(kind: string): string {
  if (kind === "agent_to_agent") return "Agent ↔ Agent";
  if (kind === "group") return "Group";
  return "Direct";
}

const listTimeFormat = new Intl.DateTimeFormat(undefined, {
  month: "short",
  day: "numeric",
  hour: "2-digit",
  minute: "2-digit",
});

/** The last message's time, else the creation's; empty for a time that cannot be read. */
export function listTime(c: Conversation): string {
  const when = new Date(c.last_message_at || c.created_at);
  return Number.isNaN(when.getTime()) ? "" : listTimeFormat.format(when);
}

export function isMine(m: Pick<ChannelMessageRecord, "sender_type" | "sender_id">, userId: string | null): boolean {
  return m.sender_type === "user" && userId !== null && m.sender_id === userId;
}

export function senderLabel(m: ChannelMessageRecord, agents: readonly Agent[], userId: string | null): string {
  if (m.sender_type === "user") return isMine(m, userId) ? "You" : "User";
  if (m.sender_type === "agent" && m.sender_id) return agentLabel(agents, m.sender_id);
  return m.sender_type;
}

export function isJoined(c: Conversation, userId: string | null): boolean {
  return (
    userId !== null && participantsOf(c).some((p) => p?.participant_type === "user" && p.participant_id === userId)
  );
}

/** The cloud agent a direct conversation opens with in the chat panel, if it has exactly one. */
export function chatAgent(c: Conversation, agents: readonly Agent[]): Agent | null {
  if (c.kind !== "direct") return null;
  const participants = agentParticipants(c);
  if (participants.length !== 1) return null;
  const agent = agents.find((a) => a.id === participants[0].participant_id);
  return agent?.type === "remote" ? agent : null;
}
