// Time limits for the background runners: a run on the daemon and a request to the gateway each get one,
// so that neither can keep a runner busy for ever.

/** The longest one background run on the daemon may take before it counts as failed. */
export const RUN_LIMIT_MS = 300_000;
/** The longest a runner waits for one gateway answer. */
export const REQUEST_LIMIT_MS = 30_000;

/**
 * Whichever comes first: the promise's value, or `failure` after `limitMs`. The work itself goes on; its
 * late end is ignored.
 */
export function withTimeout<T>(promise: Promise<T>, limitMs: number, failure: T): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(failure), limitMs);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

class RequestTimedOutError extends Error {
  constructor(limitMs: number) {
    super(`the gateway did not answer within ${Math.round(limitMs / 1000)} s`);
    this.name = "RequestTimedOutError";
  }
}

/** The request's answer, or a rejection with `RequestTimedOutError` once `limitMs` has passed. */
export function requestWithin<T>(request: Promise<T>, limitMs: number): Promise<T> {
  const timedOut = Symbol("timed out");
  return withTimeout<T | typeof timedOut>(request, limitMs, timedOut).then((value) => {
    if (value === timedOut) throw new RequestTimedOutError(limitMs);
    return value;
  });
}
