import { useEffect, useRef, useState } from "react";
import { runDriverFor } from "../../../lib/agents/runDriver";
import { getRuntime } from "../../../lib/agents/runtimeStore";
import type { ChatMessage } from "../../../lib/agents/runtimeTypes";

export const WATCHDOG_INTERVAL_MS = 5000;
export const STALL_AFTER_MS = 180_000;

/** Whether the run's answer holds an approval card that still waits for the user. */
export function awaitingApproval(messages: ChatMessage[], runId: string | null): boolean {
  if (runId === null) return false;
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role !== "agent" || m.runId !== runId) continue;
    return m.parts.some((p) => (p.type === "shell_approval" || p.type === "fs_approval") && p.status === "pending");
  }
  return false;
}

interface WatchdogInput {
  agentId: string;
  activeRunId: string | null;
  waitingForUser: boolean;
}

/**
 * Gives up on a run that has sent nothing for three minutes: its driver ends it as an end event would
 * (open tool calls and thinking closed; nothing is sent to the agent) and it reports stalled until a run becomes active again or `clear` is called. A run that waits for
 * the user's answer to an approval card is not stalled; its quiet time counts from the answer on.
 *
 * The check runs every 5 s for as long as the run lasts and reads the time of the last event when it
 * runs, so streamed events do not re-arm a timer each; a stall is noticed 180 to 185 s after the last one.
 */
export function useStallWatchdog({ agentId, activeRunId, waitingForUser }: WatchdogInput) {
  const [stalled, setStalled] = useState(false);
  const running = activeRunId !== null;
  const answeredAt = useRef<number | null>(null);
  const wasWaiting = useRef(waitingForUser);

  // A run that becomes active clears the report of the one before.
  const [run, setRun] = useState(activeRunId);
  if (run !== activeRunId) {
    setRun(activeRunId);
    if (running) setStalled(false);
  }

  useEffect(() => {
    if (wasWaiting.current && !waitingForUser) answeredAt.current = Date.now();
    wasWaiting.current = waitingForUser;
  }, [waitingForUser]);

  useEffect(() => {
    if (!running || waitingForUser) return;
    const timer = setInterval(() => {
      const { lastTokenAt, activeRunId: run } = getRuntime(agentId);
      if (lastTokenAt === null || run === null) return;
      const quietSince = Math.max(lastTokenAt, answeredAt.current ?? lastTokenAt);
      if (Date.now() - quietSince < STALL_AFTER_MS) return;
      clearInterval(timer);
      setStalled(true);
      runDriverFor(agentId).abandon(run);
    }, WATCHDOG_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [agentId, running, waitingForUser]);

  return { stalled, clear: () => setStalled(false) };
}
