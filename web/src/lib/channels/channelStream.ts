import { stripTrailingSlash } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { readEventStream, type StreamEvent } from "../stream/readEventStream";

// The channel event stream: one long-lived request to the main gateway while the user is signed in,
// reconnecting with a doubling delay, whose events go to every listener (the Channels page, the inbox
// runner, the desktop notifier).

export type ChannelEvent = StreamEvent;
export type ChannelListener = (event: ChannelEvent) => void;

const FIRST_RETRY_MS = 1000;
const MAX_RETRY_MS = 30_000;
const UNCONFIGURED_WAIT_MS = 2000;

class Stopped extends Error {}

/**
 * One loop at a time: each `start` begins a new generation, and a loop of an older generation ends at
 * its next step (its wait is cut short and its request aborted by `stop`), so a quick stop and start
 * never leaves two loops delivering every event twice.
 */
class ChannelEventStream {
  private readonly listeners = new Set<ChannelListener>();
  private generation = 0;
  private running = false;
  private abort: AbortController | null = null;
  private cancelWait: (() => void) | null = null;

  subscribe(listener: ChannelListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  isRunning(): boolean {
    return this.running;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    const generation = ++this.generation;
    void this.loop(generation);
  }

  stop(): void {
    this.running = false;
    this.generation++;
    this.abort?.abort();
    this.abort = null;
    this.cancelWait?.();
  }

  private current(generation: number): boolean {
    return this.running && generation === this.generation;
  }

  /** Resolves after `ms`, or rejects with `Stopped` as soon as this loop is stopped. */
  private wait(generation: number, ms: number): Promise<void> {
    if (!this.current(generation)) return Promise.reject(new Stopped());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.cancelWait = null;
        resolve();
      }, ms);
      this.cancelWait = () => {
        clearTimeout(timer);
        this.cancelWait = null;
        reject(new Stopped());
      };
    });
  }

  private dispatch(generation: number, event: ChannelEvent): void {
    if (!this.current(generation)) return;
    for (const listener of [...this.listeners]) {
      try {
        listener(event);
      } catch {
        // One listener's fault must not keep the event from the others.
      }
    }
  }

  private async loop(generation: number): Promise<void> {
    let delay = FIRST_RETRY_MS;
    try {
      while (this.current(generation)) {
        const config = readDaemonConfig();
        const base = stripTrailingSlash(config.gatewayUrl ?? "");
        const token = config.gatewayJwt ?? "";
        if (base === "" || token === "") {
          await this.wait(generation, UNCONFIGURED_WAIT_MS);
          continue;
        }
        const abort = new AbortController();
        this.abort = abort;
        try {
          const response = await fetch(base + "/v1/channels/stream", {
            headers: { Authorization: "Bearer " + token, accept: "text/event-stream" },
            signal: abort.signal,
          });
          if (!response.ok || response.body === null) {
            await response.body?.cancel().catch(() => {});
            this.clearAbort(abort);
            await this.wait(generation, delay);
            delay = Math.min(delay * 2, MAX_RETRY_MS);
            continue;
          }
          delay = FIRST_RETRY_MS;
          await readEventStream(response.body, (event) => this.dispatch(generation, event));
          this.clearAbort(abort);
          await this.wait(generation, delay);
        } catch (error) {
          this.clearAbort(abort);
          if (error instanceof Stopped || !this.current(generation)) return;
          // A network failure or a dropped body: try again at the current delay, without doubling it.
          await this.wait(generation, delay);
        }
      }
    } catch (error) {
      if (!(error instanceof Stopped)) throw error;
    }
  }

  private clearAbort(abort: AbortController): void {
    if (this.abort === abort) this.abort = null;
  }
}

export type { ChannelEventStream };

/** The page's one channel event stream. */
export const ChannelStream = new ChannelEventStream();

/** A fresh stream for tests. */
export function createChannelStream(): ChannelEventStream {
  return new ChannelEventStream();
}
