import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { InboxItem, InboxPage } from "../api/types";
import type { ChannelEvent, ChannelListener } from "../channels/channelStream";
import { createInboxPoller, type InboxPollerHandle } from "./inboxPoller";
import type { ConnectedLocalAgent } from "./localAgent";
import { fakeRunConnection, never } from "./runners.testkit";
import { GatewayAuthError } from "../gateway/errors";
import type { RunSession } from "./runSession";

const item = (id: string, agentId = "loc-1", body = `question ${id}`): InboxItem => ({
  conversation_id: "cnv-1",
  agent_id: agentId,
  message: { id, body },
});
const runRequest = (i: InboxItem): ChannelEvent => ({ type: "local_run_request", ...i });

let conn: ReturnType<typeof fakeRunConnection>;
let connected: boolean;
let inbox: ReturnType<typeof vi.fn<(cursor: string | undefined) => Promise<InboxPage>>>;
let agentMessage: ReturnType<
  typeof vi.fn<(from: string, conversation: string, body: string, token: string) => Promise<void>>
>;
let session: RunSession | null;
const SESSION_A: RunSession = { token: "tok-a", account: "user-a" };
let listeners: Set<ChannelListener>;
let poller: InboxPollerHandle;

const emit = (event: ChannelEvent) => {
  for (const l of listeners) l(event);
};
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  conn = fakeRunConnection();
  connected = true;
  listeners = new Set();
  inbox = vi.fn(async () => ({ cursor: "c1", items: [] }));
  agentMessage = vi.fn(async () => {});
  session = SESSION_A;
  poller = createInboxPoller({
    localAgentId: () => "loc-1",
    localAgent: (): ConnectedLocalAgent | null =>
      connected ? { agentId: "loc-1", connection: conn.connection } : null,
    session: () => session,
    inbox,
    agentMessage,
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  });
});

afterEach(() => {
  poller.stop();
  vi.useRealTimers();
});

describe("InboxPoller", () => {
  it("listens to the stream while started, and polls 3 s after the start and then every 60 s", async () => {
    poller.start();
    poller.start();
    expect(listeners.size).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(inbox.mock.calls).toEqual([[undefined], ["c1"]]);
    poller.stop();
    expect(listeners.size).toBe(0);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(inbox).toHaveBeenCalledTimes(2);
  });

  it("runs a message once in a session of its own and posts the trimmed answer into its conversation", async () => {
    inbox.mockResolvedValueOnce({ cursor: "c1", items: [item("m1")] });
    await poller.poll();
    expect(conn.runTask).toHaveBeenCalledExactlyOnceWith("m1", "question m1");
    conn.run("m1").finish({ success: true, output: "  the answer \n" });
    await settle();
    expect(agentMessage).toHaveBeenCalledExactlyOnceWith("loc-1", "cnv-1", "the answer", "tok-a");
  });

  it("a message delivered by both the stream and the poll runs once and is answered once", async () => {
    poller.start();
    emit(runRequest(item("m1")));
    inbox.mockResolvedValueOnce({ cursor: "c1", items: [item("m1")] });
    await vi.advanceTimersByTimeAsync(3000);
    conn.run("m1").finish({ success: true, output: "hi" });
    await settle();
    emit(runRequest(item("m1")));
    await poller.poll();
    await settle();
    expect(conn.runTask).toHaveBeenCalledTimes(1);
    expect(agentMessage).toHaveBeenCalledTimes(1);
  });

  it.each<[string, ChannelEvent]>([
    ["another agent's message", runRequest(item("m1", "other-agent"))],
    ["an event without a message", { type: "local_run_request", conversation_id: "cnv-1", agent_id: "loc-1" }],
    ["another kind of event", { type: "channel_message", ...item("m1") }],
  ])("ignores %s", async (_case, event) => {
    poller.start();
    emit(event);
    await settle();
    expect(conn.runTask).not.toHaveBeenCalled();
  });

  it("a blank answer posts nothing but marks the message handled; a failed or timed-out run likewise", async () => {
    poller.start();
    emit(runRequest(item("blank")));
    emit(runRequest(item("failed")));
    emit(runRequest(item("slow")));
    conn.run("blank").finish({ success: true, output: "  \n" });
    conn.run("failed").finish({ success: false, error: "run_failed", output: "partial" });
    await vi.advanceTimersByTimeAsync(300_000);
    expect(agentMessage).not.toHaveBeenCalled();
    expect([...poller.handled()]).toEqual(["blank", "failed", "slow"]);
    conn.run("slow").finish({ success: true, output: "late answer" });
    await settle();
    expect(agentMessage).not.toHaveBeenCalled();
  });

  it("while the daemon is disconnected fetches nothing, so the cursor keeps the messages for later", async () => {
    connected = false;
    await poller.poll();
    expect(inbox).not.toHaveBeenCalled();
    expect(poller.cursor()).toBeUndefined();
    connected = true;
    inbox.mockResolvedValueOnce({ cursor: "c7", items: [item("m1")] });
    await poller.poll();
    expect(inbox).toHaveBeenCalledWith(undefined);
    expect(conn.runTask).toHaveBeenCalledTimes(1);
    expect(poller.cursor()).toBe("c7");
  });

  it("a stream message that arrives while disconnected is not remembered, so it runs when it comes again", async () => {
    poller.start();
    connected = false;
    emit(runRequest(item("m1")));
    connected = true;
    emit(runRequest(item("m1")));
    expect(conn.runTask).toHaveBeenCalledTimes(1);
  });

  it("a run that ends with 'daemon not connected' is tried again at the next delivery", async () => {
    poller.start();
    emit(runRequest(item("m1")));
    conn.run("m1").finish({ success: false, error: "daemon not connected" });
    await settle();
    expect(poller.handled().has("m1")).toBe(false);
    emit(runRequest(item("m1")));
    expect(conn.runTask).toHaveBeenCalledTimes(2);
  });

  it("keeps a message in flight across a quick stop and start, so it is not answered twice", async () => {
    poller.start();
    emit(runRequest(item("m1")));
    poller.stop();
    poller.start();
    emit(runRequest(item("m1")));
    inbox.mockResolvedValueOnce({ cursor: "c1", items: [item("m1")] });
    await vi.advanceTimersByTimeAsync(3000);
    expect(conn.runTask).toHaveBeenCalledTimes(1);
    conn.run("m1").finish({ success: true, output: "once" });
    await settle();
    expect(agentMessage).toHaveBeenCalledTimes(1);
  });

  it("an inbox that never answers frees the poller after the request's time limit", async () => {
    inbox.mockImplementationOnce(never);
    poller.start();
    await vi.advanceTimersByTimeAsync(63_000);
    expect(inbox).toHaveBeenCalledTimes(2);
  });

  it("resets the cursor when a page comes without one", async () => {
    inbox.mockResolvedValueOnce({ cursor: "c1", items: [] });
    await poller.poll();
    inbox.mockResolvedValueOnce({ items: [] } as unknown as InboxPage);
    await poller.poll();
    expect(poller.cursor()).toBeUndefined();
  });

  it("above 2000 handled ids forgets the oldest 1000, which could then run again", async () => {
    for (let i = 0; i <= 2000; i++) {
      const done = poller.handleInboxItem(item(`m${i}`));
      conn.run(`m${i}`).finish({ success: true, output: "" });
      await done;
    }
    expect(poller.handled().size).toBe(1001);
    expect(poller.handled().has("m999")).toBe(false);
    expect(poller.handled().has("m1000")).toBe(true);
    void poller.handleInboxItem(item("m0"));
    void poller.handleInboxItem(item("m1000"));
    expect(conn.runTask).toHaveBeenCalledTimes(2002);
  });
});

describe("answers and the session", () => {
  it("posts the answer with the session the run started under, after a sign-out too", async () => {
    poller.start();
    emit(runRequest(item("m1")));
    poller.stop();
    session = null;
    conn.run("m1").finish({ success: true, output: "answer" });
    await settle();
    expect(agentMessage).toHaveBeenCalledExactlyOnceWith("loc-1", "cnv-1", "answer", "tok-a");
    expect(poller.handled().has("m1")).toBe(true);
  });

  it("counts a message handled only once its answer was accepted: after a failed post it runs again", async () => {
    agentMessage.mockRejectedValueOnce(new Error("gateway unreachable"));
    poller.start();
    emit(runRequest(item("m1")));
    conn.run("m1").finish({ success: true, output: "first try" });
    await settle();
    expect(poller.handled().has("m1")).toBe(false);
    emit(runRequest(item("m1")));
    conn.runs.at(-1)!.finish({ success: true, output: "second try" });
    await settle();
    expect(agentMessage.mock.calls.map((c) => c[2])).toEqual(["first try", "second try"]);
    expect(poller.handled().has("m1")).toBe(true);
  });

  it("an answer refused for its session waits for the account's next sign-in; the message does not run again meanwhile", async () => {
    agentMessage.mockRejectedValueOnce(new GatewayAuthError("Your session has expired"));
    poller.start();
    emit(runRequest(item("m1")));
    conn.run("m1").finish({ success: true, output: "kept" });
    await settle();
    emit(runRequest(item("m1")));
    expect(conn.runTask).toHaveBeenCalledTimes(1);
    expect(poller.handled().has("m1")).toBe(false);
    poller.stop();
    session = { token: "tok-a2", account: "user-a" };
    poller.start();
    await settle();
    expect(agentMessage).toHaveBeenLastCalledWith("loc-1", "cnv-1", "kept", "tok-a2");
    expect(poller.handled().has("m1")).toBe(true);
  });
});
