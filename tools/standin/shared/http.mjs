// HTTP helpers both stand-ins use: errors as statuses, JSON and text answers, bodies and CORS.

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

// The app window's own origin, and any loopback page (dev server, browser tests).
const ALLOWED_ORIGIN = /^(zudodure-app:\/\/localhost|http:\/\/(127\.0\.0\.1|localhost)(:\d+)?)$/;

export function isAllowedOrigin(origin) {
  return ALLOWED_ORIGIN.test(String(origin));
}

/**
 * The CORS headers for a request from an allowed origin, none for any other. `policy.methods` is the
 * allowed-methods text; `policy.allowHeaders` the allowed-headers text, or a function of the request
 * that answers it.
 */
export function corsHeaders(req, policy) {
  const origin = req.headers.origin;
  if (!origin || !isAllowedOrigin(origin)) return {};
  const { methods, allowHeaders } = policy;
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": methods,
    "Access-Control-Allow-Headers": typeof allowHeaders === "function" ? allowHeaders(req) : allowHeaders,
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
}

export function sendText(res, status, text, contentType, extraHeaders = {}) {
  const body = Buffer.isBuffer(text) ? text : Buffer.from(String(text));
  res.writeHead(status, { "Content-Type": contentType, "Content-Length": body.length, ...extraHeaders });
  res.end(body);
}

export function sendJson(res, status, value, extraHeaders = {}) {
  sendText(res, status, JSON.stringify(value), "application/json", extraHeaders);
}

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}
