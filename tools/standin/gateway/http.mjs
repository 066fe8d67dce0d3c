// Small HTTP helpers shared by the stand-in gateway's routes.

export class HttpError extends Error {
  constructor(status, detail) {
    super(detail);
    this.status = status;
    this.detail = detail;
  }
}

export const fail = (status, detail) => {
  throw new HttpError(status, detail);
};

/** Marks a handler's result as already written to the response (streams, redirects). */
export const HANDLED = Symbol("handled");

// The app's own origin in the desktop window, and any loopback page (dev server, browser tests).
const ALLOWED_ORIGIN = /^(zudodure-app:\/\/localhost|http:\/\/(127\.0\.0\.1|localhost)(:\d+)?)$/;
const BASE_ALLOWED_HEADERS = ["authorization", "content-type", "accept"];

export function corsHeaders(req) {
  const origin = req.headers.origin;
  if (!origin || !ALLOWED_ORIGIN.test(origin)) return {};
  const headers = {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
  const asked = String(req.headers["access-control-request-headers"] ?? "")
    .split(",")
    .map((h) => h.trim().toLowerCase())
    .filter(Boolean);
  const allowed = asked.filter((h) => BASE_ALLOWED_HEADERS.includes(h) || h.startsWith("x-zideve-"));
  headers["Access-Control-Allow-Headers"] = [...new Set([...BASE_ALLOWED_HEADERS, ...allowed])].join(", ");
  return headers;
}

export function sendJson(res, status, value, extraHeaders = {}) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": body.length, ...extraHeaders });
  res.end(body);
}

export function sendText(res, status, text, contentType, extraHeaders = {}) {
  const body = Buffer.isBuffer(text) ? text : Buffer.from(String(text));
  res.writeHead(status, { "Content-Type": contentType, "Content-Length": body.length, ...extraHeaders });
  res.end(body);
}

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export function parseJsonBody(buffer) {
  if (buffer.length === 0) fail(422, "A JSON body is required");
  try {
    return JSON.parse(buffer.toString("utf8"));
  } catch {
    return fail(422, "Body is not valid JSON");
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** "/v1/agents/:id/run" → a matcher that answers the decoded params or null. */
export function compilePattern(pattern) {
  const names = [];
  const source = pattern
    .split("/")
    .map((seg) => {
      if (!seg.startsWith(":")) return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      names.push(seg.slice(1));
      return "([^/]+)";
    })
    .join("/");
  const re = new RegExp(`^${source}$`);
  return (pathname) => {
    const m = re.exec(pathname);
    if (!m) return null;
    const params = {};
    names.forEach((n, i) => {
      params[n] = decodeURIComponent(m[i + 1]);
    });
    return params;
  };
}

/** Server-sent-event framing: one JSON object per `data:` line, blocks ended by a blank line. */
export function sseFrame(event) {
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
