// Minimal HS256 JSON Web Tokens for the stand-in's sessions. The secret lives only in this process.
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";

const b64url = (buf) => Buffer.from(buf).toString("base64url");

export function makeSigner(secret = randomBytes(32)) {
  const mac = (text) => createHmac("sha256", secret).update(text).digest();

  function sign(payload) {
    const head = b64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
    const body = b64url(JSON.stringify(payload));
    return `${head}.${body}.${b64url(mac(`${head}.${body}`))}`;
  }

  /** The payload of a well-signed, unexpired token, else null. */
  function verify(token, nowSeconds = Math.floor(Date.now() / 1000)) {
    const parts = String(token).split(".");
    if (parts.length !== 3) return null;
    const expected = mac(`${parts[0]}.${parts[1]}`);
    const given = Buffer.from(parts[2], "base64url");
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
    try {
      const payload = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
      if (typeof payload.exp === "number" && payload.exp <= nowSeconds) return null;
      return payload;
    } catch {
      return null;
    }
  }

  return { sign, verify };
}
