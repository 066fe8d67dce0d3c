import { vi } from "vitest";

/**
 * A WebSocket stand-in driven by the test: it opens, receives and closes only when told, and records
 * every frame sent. Install with `installFakeSocket()`; `FakeSocket.all` lists every socket made.
 */
export class FakeSocket extends EventTarget {
  static all: FakeSocket[] = [];
  readonly url: string;
  readyState = 0;
  sent: string[] = [];
  closeCalled = false;

  constructor(url: string) {
    super();
    if (!/^wss?:\/\//.test(url)) throw new SyntaxError(`invalid url: ${url}`);
    this.url = url;
    FakeSocket.all.push(this);
  }

  send(data: string): void {
    if (this.readyState !== 1) throw new Error("socket not open");
    this.sent.push(data);
  }

  /** Like a browser, closing only starts the closing handshake; `finishClose` delivers the event. */
  close(): void {
    this.closeCalled = true;
    this.readyState = 2;
  }

  open(): void {
    this.readyState = 1;
    this.dispatchEvent(new Event("open"));
  }

  receive(event: object | string): void {
    const data = typeof event === "string" ? event : JSON.stringify(event);
    this.dispatchEvent(new MessageEvent("message", { data }));
  }

  fail(): void {
    this.dispatchEvent(new Event("error"));
  }

  finishClose(): void {
    this.readyState = 3;
    this.dispatchEvent(new Event("close"));
  }

  /** The sent frames, parsed. */
  frames(): Record<string, unknown>[] {
    return this.sent.map((s) => JSON.parse(s) as Record<string, unknown>);
  }

  static latest(): FakeSocket {
    const sock = FakeSocket.all.at(-1);
    if (sock === undefined) throw new Error("no socket was opened");
    return sock;
  }

  /** Sockets that are neither closed by the client nor by the server. */
  static live(): FakeSocket[] {
    return FakeSocket.all.filter((s) => !s.closeCalled && s.readyState !== 3);
  }
}

export function installFakeSocket(): void {
  FakeSocket.all = [];
  vi.stubGlobal("WebSocket", FakeSocket);
}
