// Small HTTP helpers for the stand-in daemon: JSON answers, bodies, bearer tokens and CORS.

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

export function corsHeaders(req) {
  const origin = req.headers.origin;
  if (!origin || !isAllowedOrigin(origin)) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, POST, PATCH, OPTIONS",
    "Access-Control-Allow-Headers": "Authorization, Content-Type, X-Gateway-Jwt",
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
}

export function sendJson(res, status, value, extraHeaders = {}) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": body.length, ...extraHeaders });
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

/** The request's JSON object body; anything else is a 422. */
export async function readJsonObject(req) {
  const buffer = await readBody(req);
  let value;
  try {
    value = JSON.parse(buffer.toString("utf8"));
  } catch {
    fail(422, "Body is not valid JSON");
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) fail(422, "Body must be a JSON object");
  return value;
}

/** The token of an "Authorization: Bearer …" header, or null when there is none. */
export function bearerToken(req) {
  const header = req.headers.authorization;
  if (header === undefined) return null;
  const match = /^Bearer (.*)$/.exec(String(header));
  return match ? match[1].trim() : "";
}
