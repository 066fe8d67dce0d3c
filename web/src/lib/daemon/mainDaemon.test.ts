import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectionRegistry, useConnectionRegistry } from "../agents/connectionRegistry";
import { FakeSocket, installFakeSocket } from "../agents/fakeSocket.testkit";
import { RESTART_DELAY_MS } from "../agents/localConnection";
import { useAgentRuntimeStore } from "../agents/runtimeStore";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { writeLocalAgentId } from "../settings/storedKeys";
import { MAIN_AGENT_NOT_RUNNING, mainDaemonAddress, untilMainDaemon, withMainDaemon } from "./mainDaemon";
import { noAnswerWithin } from "./requestBound";

// The pages' daemon address follows the main local agent's live connection through every (re)start and
// stop, whatever the stored settings say, and the wait for it is bounded.

const MAIN = "agent-main";
const OTHER = "agent-b";
const A = { url: "ws://127.0.0.1:40001/ws", token: "tok-a" };
const B = { url: "ws://127.0.0.1:40002/ws", token: "tok-b" };

/** The daemon behind the newest socket opens it and takes the token; the page draws its next frame. */
function daemonAnswers(): void {
  const sock = FakeSocket.latest();
  sock.open();
  sock.receive({ type: "ack", message: "authenticated" });
  vi.advanceTimersToNextFrame();
}

/** The newest socket is closed by the daemon's side (it died). */
function daemonDies(): void {
  FakeSocket.latest().finishClose();
  vi.advanceTimersToNextFrame();
}

beforeEach(() => {
  vi.useFakeTimers();
  installFakeSocket();
  localStorage.clear();
  useConnectionRegistry.setState({ connections: {} });
  useAgentRuntimeStore.setState({ runtimes: {} });
  writeLocalAgentId(MAIN);
});
afterEach(() => {
  for (const id of Object.keys(useConnectionRegistry.getState().connections)) ConnectionRegistry.removeConnection(id);
  vi.useRealTimers();
});

describe("mainDaemonAddress", () => {
  it("follows the main agent's connection through start, restart elsewhere and stop, never the stored address", () => {
    updateDaemonConfig({ url: A.url, token: A.token });
    expect(mainDaemonAddress()).toBeNull();

    ConnectionRegistry.connectOrUpdate(MAIN, A);
    expect(mainDaemonAddress()).toBeNull(); // started, not yet authenticated
    daemonAnswers();
    expect(mainDaemonAddress()).toEqual(A);

    // Started again on another port: the old address is gone at once, the new one once it took the token.
    ConnectionRegistry.connectOrUpdate(MAIN, B);
    expect(mainDaemonAddress()).toBeNull();
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    daemonAnswers();
    expect(mainDaemonAddress()).toEqual(B);

    daemonDies();
    expect(mainDaemonAddress()).toBeNull();

    ConnectionRegistry.removeConnection(MAIN);
    expect(mainDaemonAddress()).toBeNull();
  });

  it("answers only for the main agent: another local agent's daemon, or no main agent, is not it", () => {
    ConnectionRegistry.connectOrUpdate(OTHER, A);
    daemonAnswers();
    expect(mainDaemonAddress()).toBeNull();

    localStorage.clear();
    ConnectionRegistry.connectOrUpdate(MAIN, B);
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    daemonAnswers();
    expect(mainDaemonAddress()).toBeNull();
    writeLocalAgentId(MAIN);
    expect(mainDaemonAddress()).toEqual(B);
  });
});

describe("untilMainDaemon", () => {
  it("fails at once when the main agent has no connection", async () => {
    await expect(untilMainDaemon(new AbortController().signal)).rejects.toThrow(MAIN_AGENT_NOT_RUNNING);
  });

  it("waits while the connection is being established and answers the daemon it authenticated to", async () => {
    ConnectionRegistry.connectOrUpdate(MAIN, A);
    daemonAnswers();
    ConnectionRegistry.connectOrUpdate(MAIN, B);
    const address = untilMainDaemon(new AbortController().signal);
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    daemonAnswers();
    await expect(address).resolves.toEqual(B);
  });

  it.each([
    ["the agent is stopped meanwhile", () => ConnectionRegistry.removeConnection(MAIN), MAIN_AGENT_NOT_RUNNING],
    ["the bound ends it", (stop: AbortController) => stop.abort(new Error("too slow")), "too slow"],
  ])("fails when %s", async (_, end, message) => {
    ConnectionRegistry.connectOrUpdate(MAIN, A);
    const stop = new AbortController();
    const outcome = expect(untilMainDaemon(stop.signal)).rejects.toThrow(message);
    end(stop);
    await outcome;
  });
});

describe("withMainDaemon", () => {
  it("hands the request the address of the moment and its signal", async () => {
    ConnectionRegistry.connectOrUpdate(MAIN, A);
    daemonAnswers();
    const work = vi.fn(async (address: unknown, signal: AbortSignal) => ({ address, aborted: signal.aborted }));
    await expect(withMainDaemon(10_000, work)).resolves.toEqual({ address: A, aborted: false });
  });

  it("ends a connection that never authenticates within the bound", async () => {
    ConnectionRegistry.connectOrUpdate(MAIN, A);
    const work = vi.fn();
    const outcome = expect(withMainDaemon(10_000, work)).rejects.toThrow(noAnswerWithin(10_000));
    await vi.advanceTimersByTimeAsync(10_000);
    await outcome;
    expect(work).not.toHaveBeenCalled();
  });
});
