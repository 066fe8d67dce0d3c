import { afterEach, describe, expect, it } from "vitest";
import type { Agent, ChannelMessageRecord, Conversation } from "../../lib/api/types";
import { DAEMON_CONFIG_KEY } from "../../lib/settings/keys";
import { agentLabel, chatAgent, conversationTitle, currentUserId, isJoined, senderLabel } from "./channelLabels";

const agents: Agent[] = [
  { id: "remote-1", type: "remote", label: "Researcher", running: true, task_count: 0, role_name: null },
  { id: "local-1", type: "local", label: "Laptop", running: false, task_count: 0, role_name: null },
];
const agentP = (id: string) => ({ participant_type: "agent", participant_id: id, agent_session_id: null });
const userP = (id: string) => ({ participant_type: "user", participant_id: id, agent_session_id: null });
const conv = (fields: Partial<Conversation>): Conversation => ({
  id: "c",
  kind: "direct",
  title: null,
  participants: [],
  last_message_at: null,
  created_at: "2025-01-01T00:00:00Z",
  ...fields,
});
const msg = (sender_type: string, sender_id: string | null) =>
  ({ id: "m", sender_type, sender_id, body: "" }) as ChannelMessageRecord;

/** A token whose payload is base64url UTF-8 JSON without padding (as the gateway issues them). */
const tokenWith = (payload: object) =>
  "h." +
  btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(payload))))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "") +
  ".sig";
const storeJwt = (gatewayJwt?: string) => localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayJwt }));

afterEach(() => localStorage.clear());

describe("currentUserId", () => {
  it.each<[string, string | undefined, string | null]>([
    ["a token with a sub", tokenWith({ sub: "usr-ü?>", n: "~~~" }), "usr-ü?>"],
    ["no token", undefined, null],
    ["a token without a payload", "abc", null],
    ["a payload that is not JSON", "h.bm90IGpzb24.s", null],
    ["a payload without a sub", tokenWith({ email: "a@b" }), null],
  ])("%s", (_case, token, expected) => {
    storeJwt(token);
    expect(currentUserId()).toBe(expected);
  });
});

describe("labels", () => {
  it("names an agent by its label, else by its id's first six characters", () => {
    expect(agentLabel(agents, "remote-1")).toBe("Researcher");
    expect(agentLabel(agents, "abcdefghij")).toBe("agent abcdef");
  });

  it.each<[string, Partial<Conversation>, string]>([
    ["its title", { title: "Plans", participants: [agentP("remote-1")] }, "Plans"],
    [
      "its agents' labels",
      { title: null, participants: [userP("u"), agentP("remote-1"), agentP("zzzzzzzz")] },
      "Researcher, agent zzzzzz",
    ],
    ["Conversation without agents", { title: "", participants: [userP("u")] }, "Conversation"],
  ])("a conversation's title is %s", (_case, fields, expected) => {
    expect(conversationTitle(conv(fields), agents)).toBe(expected);
  });

  it.each<[string, ChannelMessageRecord, string | null, string]>([
    ["the user's own message", msg("user", "me"), "me", "You"],
    ["another user's message", msg("user", "other"), "me", "User"],
    ["a user message without a signed-in user", msg("user", "me"), null, "User"],
    ["an agent's message", msg("agent", "remote-1"), "me", "Researcher"],
    ["an agent without an id", msg("agent", null), "me", "agent"],
    ["a system message", msg("system", null), "me", "system"],
  ])("%s", (_case, message, userId, expected) => {
    expect(senderLabel(message, agents, userId)).toBe(expected);
  });

  it("joined only with a user participant that is the signed-in user", () => {
    const c = conv({ participants: [userP("me"), agentP("remote-1")] });
    expect(isJoined(c, "me")).toBe(true);
    expect(isJoined(c, "other")).toBe(false);
    expect(isJoined(c, null)).toBe(false);
  });
});

describe("chatAgent", () => {
  it.each<[string, Partial<Conversation>, string | null]>([
    ["a direct conversation with one cloud agent", { participants: [userP("u"), agentP("remote-1")] }, "remote-1"],
    ["a direct conversation with a local agent", { participants: [userP("u"), agentP("local-1")] }, null],
    ["a direct conversation with an unknown agent", { participants: [agentP("gone")] }, null],
    ["a direct conversation with two agents", { participants: [agentP("remote-1"), agentP("local-1")] }, null],
    ["a group with one cloud agent", { kind: "group", participants: [agentP("remote-1")] }, null],
  ])("%s", (_case, fields, expected) => {
    expect(chatAgent(conv(fields), agents)?.id ?? null).toBe(expected);
  });
});
