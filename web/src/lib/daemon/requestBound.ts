// Every request a page makes to a local daemon ends in bounded time. A daemon answers in milliseconds; one
// that accepts and never answers (hung, stopped, or another program on its port) would otherwise keep a
// page on its spinner until the connection closes, which may be never.

/** The bound of a read or a change; a daemon that is alive answers far within it. */
export const DAEMON_REQUEST_MS = 10_000;
/** An install may download a bundle first. */
export const DAEMON_INSTALL_MS = 60_000;

export const noAnswerWithin = (ms: number) => `The agent's daemon did not answer within ${Math.round(ms / 1000)} s.`;

/**
 * Runs `work` with a signal that aborts after `ms` (to hand to fetch, which then also stops reading the
 * body). Whatever `work` still awaits at that moment fails with the no-answer text instead of the
 * platform's abort error; the timer never outlives the work.
 */
export async function withinBound<T>(ms: number, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      const error = new Error(noAnswerWithin(ms));
      controller.abort(error);
      reject(error);
    }, ms);
  });
  try {
    // Racing the timer also ends work that does not listen to the signal.
    return await Promise.race([work(controller.signal), expired]);
  } finally {
    clearTimeout(timer);
  }
}
