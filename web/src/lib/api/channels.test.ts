import { describe, expect, it } from "vitest";
import { channelsApi } from "./channels";
import { agentsApi } from "./agents";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();
const CHANNEL = "chn-zideve-0001";

async function waitFor<T>(read: () => Promise<T>, done: (value: T) => boolean): Promise<T> {
  for (let i = 0; i < 50; i++) {
    const value = await read();
    if (done(value)) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("condition not met");
}

describe("channelsApi against the stand-in gateway", () => {
  it("lists channels, conversations and messages oldest first", async () => {
    expect(await channelsApi.list()).toEqual([{ id: CHANNEL, type: "zideve" }]);
    const [conversation] = await channelsApi.conversations(CHANNEL);
    expect(conversation).toMatchObject({ id: "cnv-0001", kind: "direct", title: "Research Assistant" });
    expect(conversation.participants.map((p) => p.participant_type)).toEqual(["user", "agent"]);
    const messages = await channelsApi.messages(CHANNEL, "cnv-0001", 1);
    expect(messages.map((m) => m.id)).toEqual(["msg-0002"]);
    expect((await standin().requests()).map((r) => r.path)).toEqual([
      "/v1/channels",
      `/v1/channels/${CHANNEL}/conversations`,
      `/v1/channels/${CHANNEL}/conversations/cnv-0001/messages?limit=1`,
    ]);
  });

  it("creates a conversation with its keys in order", async () => {
    const created = await channelsApi.createConversation(CHANNEL, "direct", ["agt-inbox-0002"]);
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: `/v1/channels/${CHANNEL}/conversations`,
      body: '{"kind":"direct","agent_ids":["agt-inbox-0002"]}',
    });
    expect(created).toMatchObject({ kind: "direct", title: "Inbox Triage", last_message_at: null });
  });

  it.each([
    ["without a model", [undefined], '{"body":"Hello"}'],
    ["with a model", ["gpt-4.1-mini"], '{"body":"Hello","model_id":"gpt-4.1-mini"}'],
  ] as const)("posts a message %s; the cloud agent answers", async (_, [model], rawBody) => {
    const stored = await channelsApi.postMessage(CHANNEL, "cnv-0001", "Hello", model);
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: `/v1/channels/${CHANNEL}/conversations/cnv-0001/messages`,
      body: rawBody,
    });
    expect(stored).toMatchObject({ conversation_id: "cnv-0001", sender_type: "user", body: "Hello" });
    const messages = await waitFor(
      () => channelsApi.messages(CHANNEL, "cnv-0001"),
      (list) => list.length === 4,
    );
    expect(messages[3]).toMatchObject({ sender_type: "agent", sender_id: "agt-research-0001" });
  });

  it("hands a local agent's message to its inbox and takes its answer", async () => {
    const local = await agentsApi.create("local", "Local agent");
    const conversation = (await channelsApi.createConversation(CHANNEL, "direct", [local.id]))!;
    expect(await channelsApi.inbox()).toEqual({ cursor: "0", items: [] });
    expect((await standin().lastRequest()).path).toBe("/v1/channels/inbox");

    const posted = (await channelsApi.postMessage(CHANNEL, conversation.id, "Run this"))!;
    const page = await channelsApi.inbox("0");
    expect((await standin().lastRequest()).path).toBe("/v1/channels/inbox?since=0");
    expect(page).toEqual({
      cursor: "1",
      items: [{ conversation_id: conversation.id, agent_id: local.id, message: { id: posted.id, body: "Run this" } }],
    });
    expect((await channelsApi.inbox(page.cursor)).items).toEqual([]);

    await channelsApi.agentMessage(local.id, conversation.id, "Done.");
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: "/v1/channels/agent/message",
      body: `{"from_agent_id":"${local.id}","conversation_id":"${conversation.id}","body":"Done."}`,
    });
    const messages = await channelsApi.messages(CHANNEL, conversation.id);
    expect(messages.map((m) => [m.sender_type, m.body])).toEqual([
      ["user", "Run this"],
      ["agent", "Done."],
    ]);
  });

  it("encodes the inbox cursor", async () => {
    await channelsApi.inbox("a b/c");
    expect((await standin().lastRequest()).path).toBe("/v1/channels/inbox?since=a%20b%2Fc");
  });

  it("joins and deletes a conversation", async () => {
    await channelsApi.join(CHANNEL, "cnv-0001");
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: `/v1/channels/${CHANNEL}/conversations/cnv-0001/join`,
      body: "",
    });
    await channelsApi.deleteConversation(CHANNEL, "cnv-0001");
    expect(await standin().lastRequest()).toMatchObject({
      method: "DELETE",
      path: `/v1/channels/${CHANNEL}/conversations/cnv-0001`,
      body: "",
    });
    expect((await channelsApi.conversations(CHANNEL)).map((c) => c.id)).not.toContain("cnv-0001");
  });
});
