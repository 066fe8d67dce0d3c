// The stand-in gateway's own HTTP helpers: its CORS policy, JSON bodies, event streams and HTML text.
import { fail } from "../shared/http.mjs";

/** Marks a handler's result as already written to the response (streams, redirects). */
export const HANDLED = Symbol("handled");

const BASE_ALLOWED_HEADERS = ["authorization", "content-type", "accept"];

// The headers a preflight asks for, of those the gateway takes: the base ones and its own "x-zideve-" ones.
export const CORS_POLICY = {
  methods: "GET, POST, PUT, PATCH, DELETE, OPTIONS",
  allowHeaders(req) {
    const asked = String(req.headers["access-control-request-headers"] ?? "")
      .split(",")
      .map((h) => h.trim().toLowerCase())
      .filter(Boolean);
    const allowed = asked.filter((h) => BASE_ALLOWED_HEADERS.includes(h) || h.startsWith("x-zideve-"));
    return [...new Set([...BASE_ALLOWED_HEADERS, ...allowed])].join(", ");
  },
};

export function parseJsonBody(buffer) {
  if (buffer.length === 0) fail(422, "A JSON body is required");
  try {
    return JSON.parse(buffer.toString("utf8"));
  } catch {
    return fail(422, "Body is not valid JSON");
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Server-sent-event framing: one JSON object per `data:` line, blocks ended by a blank line. */
function sseFrame(event) {
  return `data: ${JSON.stringify(event)}\n\n`;
}

export function startEventStream(res, extraHeaders) {
  res.writeHead(200, {
    "Content-Type": "text/event-stream",
    "Cache-Control": "no-cache",
    Connection: "keep-alive",
    ...extraHeaders,
  });
  res.flushHeaders();
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// Small readers of requests and records the route files share.
export const now = () => new Date().toISOString();
/** A non-negative whole number from a query text, or the fallback. */
export const int = (text, fallback) => {
  const n = Number.parseInt(text ?? "", 10);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
};
export const findOr404 = (list, pred, what) => list.find(pred) ?? fail(404, `${what} not found`);
export const requireText = (value, name) =>
  typeof value === "string" && value.trim() !== "" ? value : fail(422, `${name} is required`);

/** Writes events as server-sent events, honouring a test's "drop the stream after N events". */
export function eventWriter(ctx) {
  let sent = 0;
  return {
    /** False once the stream was dropped. */
    send(event) {
      if (ctx.res.destroyed) return false;
      if (ctx.dropStreamAfter !== null && sent >= ctx.dropStreamAfter) {
        ctx.res.socket?.destroy();
        return false;
      }
      sent += 1;
      ctx.res.write(typeof event === "string" ? event : sseFrame(event));
      return true;
    },
  };
}
