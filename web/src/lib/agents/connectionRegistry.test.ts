import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentConnection } from "./connection";
import { ConnectionRegistry, useConnectionRegistry } from "./connectionRegistry";
import { LocalAgentConnection } from "./localConnection";
import { getRuntime, useAgentRuntimeStore } from "./runtimeStore";
import { FakeSocket, installFakeSocket } from "./fakeSocket.testkit";
import { chatSeed } from "./runtime.testkit";

function fakeConnection(kind: "local" | "remote" = "remote") {
  return {
    kind,
    connect: vi.fn(),
    disconnect: vi.fn(),
    updateConfig: vi.fn(),
  } as unknown as AgentConnection & {
    connect: ReturnType<typeof vi.fn>;
    disconnect: ReturnType<typeof vi.fn>;
    updateConfig: ReturnType<typeof vi.fn>;
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  installFakeSocket();
  useConnectionRegistry.setState({ connections: {} });
  useAgentRuntimeStore.setState({ runtimes: {} });
});
afterEach(() => {
  for (const id of Object.keys(useConnectionRegistry.getState().connections)) ConnectionRegistry.removeConnection(id);
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const cfg = { url: "ws://127.0.0.1:41000/ws", token: "t" };

describe("ConnectionRegistry", () => {
  it("connectOrUpdate creates and connects a local connection the first time", () => {
    expect(ConnectionRegistry.getConnection("a")).toBeUndefined();
    const c = ConnectionRegistry.connectOrUpdate("a", cfg);
    expect(c).toBeInstanceOf(LocalAgentConnection);
    expect(c.getConn()).toEqual(cfg);
    expect(ConnectionRegistry.getConnection("a")).toBe(c);
    expect(FakeSocket.all.map((s) => s.url)).toEqual([cfg.url]);
  });

  it("connectOrUpdate hands the new address to the registered connection, whatever its kind", () => {
    const remote = fakeConnection("remote");
    ConnectionRegistry.replaceConnection("a", remote);
    const next = { url: "ws://127.0.0.1:41001/ws", token: "u" };
    expect(ConnectionRegistry.connectOrUpdate("a", next)).toBe(remote);
    expect(remote.updateConfig).toHaveBeenCalledWith(next);
    expect(FakeSocket.all).toHaveLength(0);
  });

  it("replaceConnection disconnects the old one and connects the new one", () => {
    const old = fakeConnection();
    const next = fakeConnection();
    ConnectionRegistry.replaceConnection("a", old);
    expect(old.connect).toHaveBeenCalledTimes(1);
    expect(ConnectionRegistry.replaceConnection("a", next)).toBe(next);
    expect(old.disconnect).toHaveBeenCalledTimes(1);
    expect(next.connect).toHaveBeenCalledTimes(1);
    expect(ConnectionRegistry.getConnection("a")).toBe(next);
  });

  it("removeConnection disconnects and forgets; the chat state stays", () => {
    const c = ConnectionRegistry.connectOrUpdate("a", cfg);
    chatSeed.addSystemMessage("a", "m1", "kept");
    const subscriber = vi.fn();
    const unsubscribe = useConnectionRegistry.subscribe(subscriber);
    ConnectionRegistry.removeConnection("a");
    unsubscribe();
    expect(subscriber).toHaveBeenCalledTimes(1);
    expect(ConnectionRegistry.getConnection("a")).toBeUndefined();
    // Stopped for good: the socket closes and no attempt follows.
    expect(FakeSocket.live()).toEqual([]);
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.live()).toEqual([]);
    expect(c.kind).toBe("local");
    expect(getRuntime("a").messages).toHaveLength(1);
    ConnectionRegistry.removeConnection("a");
  });

  it("a connection removed during a daemon restart never comes back", () => {
    ConnectionRegistry.connectOrUpdate("a", cfg);
    ConnectionRegistry.connectOrUpdate("a", { url: "ws://127.0.0.1:41002/ws", token: "t" });
    ConnectionRegistry.removeConnection("a");
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(1);
    expect(getRuntime("a").status).toBe("disconnected");
  });
});
