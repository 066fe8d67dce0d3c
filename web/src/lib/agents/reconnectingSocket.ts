// A WebSocket that comes back by itself: after a failed attempt or a close it waits, longer after every
// failure in a row, and tries again until it is stopped. It knows nothing of what travels over it.

export const RECONNECT_INITIAL_MS = 2000;
const RECONNECT_MAX_MS = 30000;
const RECONNECT_GROWTH = 1.5;

const OPEN = 1; // WebSocket.OPEN

export interface SocketListener {
  /** A new attempt starts. */
  connecting(): void;
  open(send: (text: string) => void): void;
  message(data: unknown): void;
  error(): void;
  /** The socket closed by itself; another attempt follows. Not called after `stop`. */
  closed(): void;
}

export class ReconnectingSocket {
  private ws: WebSocket | null = null;
  private delay = RECONNECT_INITIAL_MS;
  private stopped = true;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly listener: SocketListener) {}

  /** Opens a socket to `url`, dropping the current one and any pending retry. */
  start(url: string): void {
    this.stopped = false;
    this.clearTimer();
    this.open(url);
  }

  /** Final until `start`: the socket closes and no retry is left to bring it back. */
  stop(): void {
    this.stopped = true;
    this.clearTimer();
    this.drop();
  }

  isOpen(): boolean {
    return this.ws !== null && this.ws.readyState === OPEN;
  }

  /** Sends on an open socket; false when there is none. */
  send(text: string): boolean {
    if (!this.isOpen()) return false;
    this.ws!.send(text);
    return true;
  }

  private open(url: string): void {
    this.drop();
    this.listener.connecting();
    let ws: WebSocket;
    try {
      ws = new WebSocket(url);
    } catch {
      this.retry(url);
      return;
    }
    this.ws = ws;
    // Every handler first checks that its socket is still the current one: a superseded socket's late
    // events must not change the status or schedule another attempt.
    ws.addEventListener("open", () => {
      if (this.ws !== ws) return;
      this.delay = RECONNECT_INITIAL_MS;
      this.listener.open((text) => ws.send(text));
    });
    ws.addEventListener("message", (e: MessageEvent) => {
      if (this.ws === ws) this.listener.message(e.data);
    });
    ws.addEventListener("error", () => {
      if (this.ws === ws) this.listener.error();
    });
    ws.addEventListener("close", () => {
      if (this.ws !== ws) return;
      this.ws = null;
      if (this.stopped) return;
      this.listener.closed();
      this.retry(url);
    });
  }

  private retry(url: string): void {
    if (this.stopped) return;
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      if (!this.stopped) this.open(url);
    }, this.delay);
    this.delay = Math.min(this.delay * RECONNECT_GROWTH, RECONNECT_MAX_MS);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Forgets the current socket first, so its own close event finds itself superseded. */
  private drop(): void {
    const old = this.ws;
    this.ws = null;
    if (old === null) return;
    try {
      old.close();
    } catch {
      // Already closing; nothing more to do.
    }
  }
}
