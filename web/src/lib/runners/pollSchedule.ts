// The shared timing of both background runners: a first poll shortly after the start, then one at every
// interval, never two of them at once.

const POLL_INTERVAL_MS = 60_000;
const FIRST_POLL_DELAY_MS = 3000;

export interface PollSchedule {
  /** Answers false when the schedule was running already (nothing changes then). */
  start(): boolean;
  stop(): void;
  /** One poll now, unless one is still busy. */
  poll(): Promise<void>;
}

export function pollSchedule(pollOnce: () => Promise<void>): PollSchedule {
  let interval: ReturnType<typeof setInterval> | null = null;
  let first: ReturnType<typeof setTimeout> | null = null;
  let busy = false;

  const poll = async () => {
    // A slow fetch must not overlap the next tick.
    if (busy) return;
    busy = true;
    try {
      await pollOnce();
    } catch {
      // Every failure of a poll is silent; the next tick tries again.
    } finally {
      busy = false;
    }
  };

  return {
    start() {
      if (interval !== null) return false;
      interval = setInterval(() => void poll(), POLL_INTERVAL_MS);
      first = setTimeout(() => {
        first = null;
        void poll();
      }, FIRST_POLL_DELAY_MS);
      return true;
    },
    stop() {
      if (interval !== null) clearInterval(interval);
      if (first !== null) clearTimeout(first);
      interval = null;
      first = null;
    },
    poll,
  };
}
