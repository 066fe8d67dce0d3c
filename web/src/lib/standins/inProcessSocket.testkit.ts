// A browser WebSocket whose other end is a stand-in in the test's own process. While some stand-in serves
// WebSocket clients, `WebSocket` is this class: a socket to a served origin is handed to the stand-in as its
// `ws` socket; any other address is refused, as a closed port is. Frames and closes arrive in later turns of
// the event loop, in order, as they would over a connection.
import { EventEmitter } from "node:events";

/** Answers null to take the socket, or why it is refused (the upgrade's status line). */
interface SocketServer {
  refusal(requestUrl: string, origin: string | undefined): string | null;
  accept(peer: ServerSide): void;
}

const servers = new Map<string, SocketServer>();
let realSocket: typeof WebSocket | undefined;
// Taken before any test fakes the timers: frames travel whatever the test does with its clock.
const later = globalThis.setTimeout.bind(globalThis);

const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;
// No close frame arrived: the connection was dropped or never made.
const ABNORMAL = 1006;
const NO_STATUS = 1005;

/** Serves WebSocket clients of `origin` ("http://127.0.0.1:1234") until the returned function is called. */
export function serveSocketsInProcess(origin: string, server: SocketServer): () => void {
  if (servers.has(origin)) throw new Error(`${origin} is already served`);
  servers.set(origin, server);
  if (servers.size === 1) {
    realSocket = globalThis.WebSocket;
    globalThis.WebSocket = InProcessWebSocket as unknown as typeof WebSocket;
  }
  return () => {
    if (servers.get(origin) !== server) return;
    servers.delete(origin);
    if (servers.size > 0) return;
    if (globalThis.WebSocket === (InProcessWebSocket as unknown as typeof WebSocket))
      globalThis.WebSocket = realSocket!;
    realSocket = undefined;
  };
}

function closeEvent(code: number, reason: string, wasClean: boolean): Event {
  return Object.assign(new Event("close"), { code, reason, wasClean });
}

/** The stand-in's end: the part of a `ws` socket the stand-ins use. */
class ServerSide extends EventEmitter {
  readonly OPEN = OPEN;
  readyState = OPEN;

  constructor(private readonly client: InProcessWebSocket) {
    super();
  }

  send(text: string): void {
    if (this.readyState !== OPEN) return;
    later(() => this.client.receive(String(text)));
  }

  /** The closing handshake: the client hears the code and reason. */
  close(code = NO_STATUS, reason = ""): void {
    if (this.readyState !== OPEN) return;
    this.readyState = CLOSING;
    later(() => this.client.closed(code, reason, true));
  }

  /** The connection goes without a closing handshake. */
  terminate(): void {
    if (this.readyState === CLOSED) return;
    this.readyState = CLOSING;
    later(() => this.client.closed(ABNORMAL, "", false));
  }

  /** Delivers the client's frame, as `ws` gives it: bytes, not binary. */
  deliver(text: string): void {
    if (this.readyState === OPEN) this.emit("message", Buffer.from(text), false);
  }

  ended(): void {
    if (this.readyState === CLOSED) return;
    this.readyState = CLOSED;
    this.emit("close");
  }
}

class InProcessWebSocket extends EventTarget {
  static readonly CONNECTING = CONNECTING;
  static readonly OPEN = OPEN;
  static readonly CLOSING = CLOSING;
  static readonly CLOSED = CLOSED;
  readonly CONNECTING = CONNECTING;
  readonly OPEN = OPEN;
  readonly CLOSING = CLOSING;
  readonly CLOSED = CLOSED;
  readonly url: string;
  readonly protocol = "";
  readonly extensions = "";
  binaryType: BinaryType = "blob";
  readyState = CONNECTING;
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onclose: ((event: Event) => void) | null = null;
  private peer: ServerSide | null = null;

  constructor(url: string | URL) {
    super();
    const parsed = new URL(String(url));
    if (parsed.protocol !== "ws:" && parsed.protocol !== "wss:") throw new SyntaxError(`invalid url: ${url}`);
    this.url = parsed.href;
    const server = servers.get(`${parsed.protocol === "wss:" ? "https" : "http"}://${parsed.host}`);
    // A browser page sends its own origin with the upgrade.
    const origin = typeof location === "undefined" ? undefined : location.origin;
    later(() => {
      if (this.readyState !== CONNECTING) return;
      if (server === undefined || server.refusal(parsed.pathname + parsed.search, origin) !== null) {
        this.fire(new Event("error"));
        this.closed(ABNORMAL, "", false);
        return;
      }
      this.peer = new ServerSide(this);
      this.readyState = OPEN;
      server.accept(this.peer);
      this.fire(new Event("open"));
    });
  }

  send(data: string): void {
    if (this.readyState === CONNECTING) throw new DOMException("Still in CONNECTING state.", "InvalidStateError");
    if (this.readyState !== OPEN) return;
    const peer = this.peer!;
    later(() => peer.deliver(String(data)));
  }

  close(code?: number, reason = ""): void {
    if (this.readyState === CLOSING || this.readyState === CLOSED) return;
    const wasOpen = this.readyState === OPEN;
    this.readyState = CLOSING;
    const peer = this.peer;
    later(() => {
      if (!wasOpen) this.fire(new Event("error"));
      this.closed(wasOpen ? (code ?? NO_STATUS) : ABNORMAL, reason, wasOpen);
      peer?.ended();
    });
  }

  /** A frame from the stand-in. */
  receive(text: string): void {
    if (this.readyState === OPEN) this.fire(new MessageEvent("message", { data: text }));
  }

  /** The connection is over; the stand-in's end hears it too. */
  closed(code: number, reason: string, wasClean: boolean): void {
    if (this.readyState === CLOSED) return;
    this.readyState = CLOSED;
    this.peer?.ended();
    this.fire(closeEvent(code, reason, wasClean));
  }

  private fire(event: Event): void {
    const handler = (this as unknown as Record<string, unknown>)[`on${event.type}`];
    if (typeof handler === "function") handler.call(this, event);
    this.dispatchEvent(event);
  }
}
