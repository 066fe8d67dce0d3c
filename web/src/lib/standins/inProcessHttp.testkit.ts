// Answers the tests' HTTP requests from stand-ins that run in the test's own process. `fetch` to a served
// origin reaches that stand-in's request handler through look-alikes of Node's request and response, so the
// stand-ins' own routes answer, with no server process and no socket; any other address goes to the real
// `fetch`. Streamed answers (server-sent events) arrive as they are written, and end as a dropped
// connection would when the stand-in destroys its socket.
import { EventEmitter } from "node:events";
import { Readable } from "node:stream";

/** What the stand-ins read of Node's `IncomingMessage`: a readable body and these fields. */
type InProcessRequest = Readable & {
  method: string;
  url: string;
  /** Names in lower case. */
  headers: Record<string, string>;
  rawHeaders: string[];
  socket: { destroy(): void };
};

/** What the stand-ins use of Node's `ServerResponse`. */
interface InProcessResponse extends EventEmitter {
  headersSent: boolean;
  destroyed: boolean;
  socket: { destroy(): void };
  writeHead(status: number, headers?: Record<string, string | number>): this;
  flushHeaders(): void;
  write(chunk: string | Uint8Array): boolean;
  end(chunk?: string | Uint8Array): this;
  destroy(): this;
}

type RequestHandler = (req: InProcessRequest, res: InProcessResponse) => unknown;

const served = new Map<string, RequestHandler>();
let realFetch: typeof fetch | null = null;

// Statuses whose answers have no body; a Response refuses one.
const NULL_BODY = new Set([101, 204, 205, 304]);
const REDIRECT = new Set([301, 302, 303, 307, 308]);
// As many hops as browsers follow before they give up.
const MAX_REDIRECTS = 20;

/** Serves `origin` ("http://127.0.0.1:1234") from `handler` until the returned function is called. */
export function serveInProcess(origin: string, handler: RequestHandler): () => void {
  if (served.has(origin)) throw new Error(`${origin} is already served`);
  served.set(origin, handler);
  if (realFetch === null) {
    realFetch = globalThis.fetch;
    globalThis.fetch = inProcessFetch;
  }
  return () => {
    if (served.get(origin) !== handler) return;
    served.delete(origin);
    if (served.size === 0 && realFetch !== null) {
      if (globalThis.fetch === inProcessFetch) globalThis.fetch = realFetch;
      realFetch = null;
    }
  };
}

const urlOf = (input: RequestInfo | URL) => (input instanceof Request ? input.url : String(input));

async function inProcessFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const handler = served.get(originOf(urlOf(input)));
  if (handler === undefined) return realFetch!(input, init);
  const request = new Request(input, init);
  let response = await exchange(handler, request, headerPairs(request, init));
  for (let hops = 0; REDIRECT.has(response.status) && request.redirect !== "manual"; hops++) {
    if (request.redirect === "error" || hops === MAX_REDIRECTS) throw new TypeError("fetch failed");
    const target = new URL(response.headers.get("location") ?? "", request.url).href;
    const keepsMethod = response.status === 307 || response.status === 308;
    response = await inProcessFetch(target, {
      method: keepsMethod ? request.method : "GET",
      headers: request.headers,
      signal: request.signal,
      redirect: "manual",
    });
  }
  return response;
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return "";
  }
}

/**
 * The request's headers in the order and case the client gave them, as they go on the wire (a `Headers`
 * object keeps neither), then those the request added itself (a body's content type).
 */
function headerPairs(request: Request, init?: RequestInit): [string, string][] {
  const given = init?.headers;
  const pairs: [string, string][] =
    given === undefined || given instanceof Headers
      ? []
      : Array.isArray(given)
        ? given.map(([name, value]) => [name, value])
        : Object.entries(given);
  const named = new Set(pairs.map(([name]) => name.toLowerCase()));
  request.headers.forEach((value, name) => {
    if (!named.has(name)) pairs.push([name, value]);
  });
  return pairs;
}

/** Hands one request to the handler; resolves with the answer once its head is sent. */
async function exchange(handler: RequestHandler, request: Request, pairs: [string, string][]): Promise<Response> {
  const signal = request.signal;
  signal.throwIfAborted();
  const url = new URL(request.url);
  const body = Buffer.from(await request.arrayBuffer());
  const rawHeaders = ["Host", url.host, ...pairs.flat()];
  const headers: Record<string, string> = {};
  for (let i = 0; i < rawHeaders.length; i += 2) headers[rawHeaders[i].toLowerCase()] = rawHeaders[i + 1];

  return new Promise<Response>((resolve, reject) => {
    const res = new ResponseLookAlike(request.method === "HEAD", resolve, reject);
    const req = Object.assign(Readable.from(body.length > 0 ? [body] : []), {
      method: request.method,
      url: url.pathname + url.search,
      headers,
      rawHeaders,
      // A stand-in that refuses the connection destroys its socket before answering.
      socket: { destroy: () => res.destroy() },
    });
    const onAbort = () => res.abort(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    res.once("close", () => signal.removeEventListener("abort", onAbort));
    Promise.resolve()
      .then(() => handler(req as unknown as InProcessRequest, res))
      .catch((error: unknown) => res.abort(error));
  });
}

/**
 * The part of Node's `ServerResponse` the stand-ins use. The head goes out with the first written bytes
 * (or `flushHeaders`, or `end`), as Node sends it; a socket destroyed before that makes the request fail.
 */
class ResponseLookAlike extends EventEmitter implements InProcessResponse {
  headersSent = false;
  destroyed = false;
  writableEnded = false;
  readonly socket = { destroy: () => this.destroy() };
  private status = 200;
  private head: Record<string, string> = {};
  private stream: ReadableStreamDefaultController<Uint8Array> | null = null;

  constructor(
    private readonly noBody: boolean,
    private readonly resolve: (response: Response) => void,
    private readonly reject: (error: unknown) => void,
  ) {
    super();
  }

  writeHead(status: number, headers: Record<string, string | number> = {}): this {
    this.status = status;
    for (const [name, value] of Object.entries(headers)) this.head[name] = String(value);
    return this;
  }

  flushHeaders(): void {
    if (this.headersSent || this.destroyed) return;
    this.headersSent = true;
    const bodyless = this.noBody || NULL_BODY.has(this.status);
    const body = bodyless
      ? null
      : new ReadableStream<Uint8Array>({
          start: (controller) => {
            this.stream = controller;
          },
          // The reader stopped reading: the client went away, as a closed connection tells a server.
          cancel: () => this.hangUp(),
        });
    this.resolve(new Response(body, { status: this.status, headers: this.head }));
  }

  write(chunk: string | Uint8Array): boolean {
    if (this.destroyed || this.writableEnded) return false;
    this.flushHeaders();
    const bytes = typeof chunk === "string" ? new TextEncoder().encode(chunk) : new Uint8Array(chunk);
    if (bytes.length > 0) this.stream?.enqueue(bytes);
    return true;
  }

  end(chunk?: string | Uint8Array): this {
    if (this.destroyed || this.writableEnded) return this;
    if (chunk !== undefined) this.write(chunk);
    this.flushHeaders();
    this.writableEnded = true;
    this.stream?.close();
    this.hangUp();
    return this;
  }

  /** The connection goes: before the head the request fails, after it the body breaks off. */
  destroy(): this {
    this.abort(new TypeError(this.headersSent ? "terminated" : "fetch failed"));
    return this;
  }

  /** Ends the exchange with `reason`, as the client sees a failed request or a broken body. */
  abort(reason: unknown): void {
    if (this.destroyed) return;
    if (!this.headersSent) this.reject(reason);
    else if (!this.writableEnded) this.stream?.error(reason);
    this.hangUp();
  }

  private hangUp(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.emit("close");
  }
}
