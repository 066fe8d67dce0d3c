// The stand-in daemon's own HTTP rules: its CORS policy, JSON object bodies and bearer tokens.
import { fail, readBody } from "../shared/http.mjs";

export const CORS_POLICY = {
  methods: "GET, POST, PATCH, OPTIONS",
  allowHeaders: "Authorization, Content-Type, X-Gateway-Jwt",
};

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
