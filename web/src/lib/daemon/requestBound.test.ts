import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getDaemonTools, installIntoWorkspace } from "./daemonHttp";
import { DAEMON_INSTALL_MS, DAEMON_REQUEST_MS, noAnswerWithin, withinBound } from "./requestBound";

// A daemon that accepts and never answers: the request ends with the bound's text, at the bound and not
// before, and the fetch is aborted so nothing stays open.

const address = { url: "ws://127.0.0.1:40001/ws", token: "tok" };

/** A fetch that never answers, but ends as a real one does when its signal aborts. */
function silentDaemon() {
  const signals: AbortSignal[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(
      (_url: string, init?: RequestInit) =>
        new Promise((_, reject) => {
          const signal = init?.signal;
          if (!signal) return;
          signals.push(signal);
          signal.addEventListener("abort", () => reject(signal.reason as Error));
        }),
    ),
  );
  return signals;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("withinBound", () => {
  it.each([
    ["a tool list", DAEMON_REQUEST_MS, (s: AbortSignal) => getDaemonTools(address, false, s)],
    [
      "an install",
      DAEMON_INSTALL_MS,
      (s: AbortSignal) =>
        installIntoWorkspace(address, { type: "skill", name: "x", package_format: "single", content: "x" }, s),
    ],
  ])("ends %s from a silent daemon at its bound, aborting the fetch", async (_, ms, work) => {
    const signals = silentDaemon();
    let outcome: unknown = "pending";
    void withinBound<unknown>(ms, work).catch((e: unknown) => (outcome = e));
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(outcome).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toEqual(new Error(noAnswerWithin(ms)));
    expect(signals.map((s) => s.aborted)).toEqual([true]);
  });

  it("ends work that does not listen to the signal too", async () => {
    const outcome = expect(withinBound(1000, () => new Promise(() => {}))).rejects.toThrow(noAnswerWithin(1000));
    await vi.advanceTimersByTimeAsync(1000);
    await outcome;
  });

  it("passes an answer or a failure through and leaves no timer behind", async () => {
    await expect(withinBound(1000, async () => 7)).resolves.toBe(7);
    await expect(withinBound(1000, () => Promise.reject(new Error("HTTP 500")))).rejects.toThrow("HTTP 500");
    expect(vi.getTimerCount()).toBe(0);
  });
});
