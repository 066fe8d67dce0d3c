import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openAgentSession } from "./agentSession";
import { ConnectionRegistry, useConnectionRegistry } from "./connectionRegistry";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";
import { FakeSocket, installFakeSocket } from "./fakeSocket.testkit";
import { RemoteAgentConnection } from "./remoteConnection";
import { LOADED_MACHINE_WAIT } from "../testing/waits.testkit";

const CONFIG = { url: "ws://127.0.0.1:41000/ws", token: "t" };

beforeEach(() => {
  vi.useFakeTimers();
  installFakeSocket();
  localStorage.clear();
  useConnectionRegistry.setState({ connections: {} });
  useAgentRuntimeStore.setState({ runtimes: {} });
});
afterEach(() => {
  for (const id of Object.keys(useConnectionRegistry.getState().connections)) ConnectionRegistry.removeConnection(id);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Opens the agent's daemon socket and answers its handshake; the handshake frames are cleared. */
function authenticate(): FakeSocket {
  const sock = FakeSocket.latest();
  sock.open();
  sock.receive({ type: "ack", message: "authenticated" });
  vi.advanceTimersToNextFrame();
  sock.sent = [];
  return sock;
}

const chatSessionIds = (sock: FakeSocket) =>
  sock
    .frames()
    .filter((f) => f.type === "chat_request")
    .map((f) => f.session_id);

describe("openAgentSession", () => {
  it("switches a connected local agent: its next message carries the stored session", () => {
    const connection = ConnectionRegistry.connectOrUpdate("local-1", CONFIG);
    const sock = authenticate();
    connection.sendMessage("before");
    openAgentSession("local-1", "ses-stored");
    connection.sendMessage("after");
    const [before, after] = chatSessionIds(sock);
    expect(before).not.toBe("ses-stored");
    expect(after).toBe("ses-stored");
    expect(connection.getSessionId()).toBe("ses-stored");
  });

  it("keeps the session of a local agent without a connection until one is made for it", () => {
    openAgentSession("local-2", "ses-later");
    expect(getRuntime("local-2").sessionId).toBe("ses-later");
    const connection = ConnectionRegistry.connectOrUpdate("local-2", CONFIG);
    expect(connection.getSessionId()).toBe("ses-later");
    const sock = authenticate();
    connection.sendMessage("hello");
    expect(chatSessionIds(sock)).toEqual(["ses-later"]);
  });

  it("switches a remote agent's connection, whose next request carries the session", async () => {
    const fetch = vi.fn(async () => new Response("", { status: 500 }));
    vi.stubGlobal("fetch", fetch);
    const connection = ConnectionRegistry.replaceConnection("cloud-1", new RemoteAgentConnection("cloud-1"));
    openAgentSession("cloud-1", "ses-cloud");
    connection.sendMessage("hi");
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(1), LOADED_MACHINE_WAIT);
    const [, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(JSON.parse(init.body as string).session_id).toBe("ses-cloud");
  });
});
