import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getRuntime, useAgentRuntimeStore } from "../../../lib/agents/runtimeStore";
import type { ChatMessage } from "../../../lib/agents/runtimeTypes";
import { awaitingApproval, STALL_AFTER_MS, useStallWatchdog, WATCHDOG_INTERVAL_MS } from "./stallWatchdog";
import { chatSeed } from "../../../lib/agents/runtime.testkit";

const AGENT = "a-1";

beforeEach(() => {
  vi.useFakeTimers();
  useAgentRuntimeStore.setState({ runtimes: {} });
});
afterEach(() => vi.useRealTimers());

/** A run in progress whose last event came now, watched the way the composer watches it. */
function watchRun(waitingForUser = false) {
  chatSeed.set(AGENT, { activeRunId: "run-1" });
  chatSeed.set(AGENT, { lastTokenAt: Date.now() });
  chatSeed.set(AGENT, { runPhase: "responding" });
  return renderHook(
    ({ activeRunId, waiting }) => useStallWatchdog({ agentId: AGENT, activeRunId, waitingForUser: waiting }),
    { initialProps: { activeRunId: "run-1" as string | null, waiting: waitingForUser } },
  );
}

describe("useStallWatchdog", () => {
  it("gives up between 180 and 185 s after the last event: the run ends in the store, nothing else", () => {
    const { result } = watchRun();
    act(() => vi.advanceTimersByTime(STALL_AFTER_MS - 1));
    expect(result.current.stalled).toBe(false);
    act(() => vi.advanceTimersByTime(WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(true);
    expect(getRuntime(AGENT)).toMatchObject({ activeRunId: null, runPhase: "idle" });
  });

  it("keeps one steady timer while events stream in, and counts from the last of them", () => {
    const setInterval = vi.spyOn(globalThis, "setInterval");
    const { result } = watchRun();
    for (let i = 0; i < 100; i++) {
      act(() => vi.advanceTimersByTime(1000));
      act(() => chatSeed.set(AGENT, { lastTokenAt: Date.now() }));
    }
    expect(setInterval).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(STALL_AFTER_MS - WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(false);
    act(() => vi.advanceTimersByTime(2 * WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(true);
    setInterval.mockRestore();
  });

  it("does not end a run that waits for an approval, and counts from the answer on", () => {
    const { result, rerender } = watchRun(true);
    act(() => vi.advanceTimersByTime(10 * STALL_AFTER_MS));
    expect(result.current.stalled).toBe(false);
    rerender({ activeRunId: "run-1", waiting: false });
    act(() => vi.advanceTimersByTime(STALL_AFTER_MS - WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(false);
    act(() => vi.advanceTimersByTime(2 * WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(true);
  });

  it("reports stalled until a new run becomes active, or until cleared", () => {
    const { result, rerender } = watchRun();
    act(() => vi.advanceTimersByTime(STALL_AFTER_MS + WATCHDOG_INTERVAL_MS));
    rerender({ activeRunId: null, waiting: false });
    expect(result.current.stalled).toBe(true);
    act(() => chatSeed.set(AGENT, { activeRunId: "run-2", lastTokenAt: Date.now() }));
    rerender({ activeRunId: "run-2", waiting: false });
    expect(result.current.stalled).toBe(false);

    act(() => vi.advanceTimersByTime(STALL_AFTER_MS + WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(true);
    act(() => result.current.clear());
    expect(result.current.stalled).toBe(false);
  });

  it("ends a stalled run as its end would: no tool call or thinking is left running, the text stays", () => {
    chatSeed.addUserMessage(AGENT, "u1", "go");
    chatSeed.addAgentMessage(AGENT, "a1", "run-1");
    chatSeed.appendThinkingDelta(AGENT, "run-1", "let me see");
    chatSeed.appendTextDelta(AGENT, "run-1", "Running it now");
    chatSeed.addToolCall(AGENT, "run-1", "terminal", "c1", '{"command":"sleep 999"}');
    const { result } = watchRun();
    act(() => vi.advanceTimersByTime(STALL_AFTER_MS + WATCHDOG_INTERVAL_MS));
    expect(result.current.stalled).toBe(true);
    const answer = getRuntime(AGENT).messages[1].parts;
    expect(answer.map((p) => [p.type, "done" in p ? p.done : null])).toEqual([
      ["thinking", true],
      ["text", null],
      ["tool_call", true],
    ]);
    expect(answer[1]).toEqual({ type: "text", content: "Running it now" });
    expect(getRuntime(AGENT)).toMatchObject({ activeRunId: null, runPhase: "idle" });
  });

  it("watches nothing while no run is active", () => {
    const { result } = renderHook(() => useStallWatchdog({ agentId: AGENT, activeRunId: null, waitingForUser: false }));
    act(() => vi.advanceTimersByTime(10 * STALL_AFTER_MS));
    expect(result.current.stalled).toBe(false);
  });
});

describe("awaitingApproval", () => {
  const msg = (runId: string, status: "pending" | "approved"): ChatMessage => ({
    id: runId,
    role: "agent",
    runId,
    timestamp: new Date(0),
    parts: [{ type: "fs_approval", approvalId: "a", operation: "read", path: "/p", message: "", status }],
  });

  it.each([
    ["a pending card of the run", [msg("r1", "pending")], "r1", true],
    ["an answered card", [msg("r1", "approved")], "r1", false],
    ["a pending card of another run", [msg("r0", "pending"), msg("r1", "approved")], "r1", false],
    ["no run", [msg("r1", "pending")], null, false],
  ] as const)("%s", (_case, messages, runId, waiting) => {
    expect(awaitingApproval([...messages], runId)).toBe(waiting);
  });
});
