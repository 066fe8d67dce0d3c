// Types of the in-process daemon for the web tests, which drive it without a server.

/** The part of a `ws` socket the daemon uses. */
export interface DaemonSocket {
  readonly OPEN: number;
  readonly readyState: number;
  send(text: string): void;
  close(code?: number, reason?: string): void;
  terminate(): void;
  on(event: "message", listener: (data: Uint8Array, isBinary: boolean) => void): unknown;
  on(event: "close", listener: () => void): unknown;
}

export interface DaemonApp {
  daemon: object;
  /** Answers one HTTP request (Node's request and response, or look-alikes). */
  handle(req: object, res: object): void;
  /** Serves one client's open WebSocket until it closes. */
  accept(ws: DaemonSocket): void;
  /** Ends the daemon's own processes and every socket. */
  end(): void;
}

/** `options` as `daemonSettings` answers them, with `stepMs` and `log`. */
export function createDaemonApp(options: { token: string; stepMs?: number; log?: (line: string) => void }): DaemonApp;

/** Why a WebSocket upgrade is refused ("404 Not Found", "403 Forbidden"), or null. */
export function upgradeRefusal(requestUrl: string, origin: string | undefined): string | null;
