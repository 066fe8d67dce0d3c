import { beforeEach, describe, expect, it } from "vitest";
import { readDaemonConfig, updateDaemonConfig } from "./daemonConfig";
import { GW_JWT_EXPIRY_KEY, GW_JWT_KEY } from "./keys";
import {
  SESSION_TOKEN_LIFETIME_MS,
  chooseGatewayToken,
  clearSession,
  hasValidSessionToken,
  isCurrentSessionToken,
  peekValidSessionToken,
  readValidSessionToken,
  sessionSubject,
  storeSessionToken,
  tokenSubject,
} from "./sessionToken";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const MIN = 60_000;
const keys = () => [localStorage.getItem(GW_JWT_KEY), localStorage.getItem(GW_JWT_EXPIRY_KEY)];

beforeEach(() => localStorage.clear());

describe("storeSessionToken and clearSession", () => {
  it("stores the token with an expiry 23.5 hours on, and a copy in the settings record", () => {
    storeSessionToken("jwt-1", T0);
    expect(SESSION_TOKEN_LIFETIME_MS).toBe(84_600_000);
    expect(keys()).toEqual(["jwt-1", "2026-03-02T09:30:00.000Z"]);
    expect(readDaemonConfig()).toMatchObject({ gatewayJwt: "jwt-1", gatewayJwtExpiry: "2026-03-02T09:30:00.000Z" });
  });

  it("clears both keys and the copy, keeping the rest of the record", () => {
    updateDaemonConfig({ configured: true });
    storeSessionToken("jwt-1", T0);
    clearSession();
    expect(keys()).toEqual([null, null]);
    const config = readDaemonConfig();
    expect(config.configured).toBe(true);
    expect("gatewayJwt" in config || "gatewayJwtExpiry" in config).toBe(false);
  });
});

describe("session-token validity", () => {
  it.each([
    ["stored 23 h 28 min ago", 23 * 60 + 28, true],
    ["stored 23 h 29 min ago less 1 ms", -1, true],
    ["stored exactly 23 h 29 min ago", 23 * 60 + 29, false],
    ["stored 23 h 30 min ago", 23 * 60 + 30, false],
  ])("a token %s", (_, ageMinutes, valid) => {
    storeSessionToken("jwt-1", T0);
    const now = ageMinutes < 0 ? T0 + (23 * 60 + 29) * MIN - 1 : T0 + ageMinutes * MIN;
    expect(hasValidSessionToken(now)).toBe(valid);
    expect(peekValidSessionToken(now)).toBe(valid ? "jwt-1" : null);
    expect(keys()[0]).toBe("jwt-1");
    expect(readValidSessionToken(now)).toBe(valid ? "jwt-1" : null);
    expect(keys()[0]).toBe(valid ? "jwt-1" : null);
  });

  it("the gateway client's reader removes a lapsed token's keys but keeps the settings copy", () => {
    storeSessionToken("jwt-1", T0);
    expect(readValidSessionToken(T0 + 24 * 60 * MIN)).toBeNull();
    expect(keys()).toEqual([null, null]);
    expect(readDaemonConfig().gatewayJwt).toBe("jwt-1");
  });

  it.each([
    ["only the token", [["zudodure-gw-jwt", "jwt-1"]]],
    ["only the expiry", [["zudodure-gw-jwt-expiry", "2099-01-01T00:00:00.000Z"]]],
    [
      "an empty token",
      [
        ["zudodure-gw-jwt", ""],
        ["zudodure-gw-jwt-expiry", "2099-01-01T00:00:00.000Z"],
      ],
    ],
  ])("with %s every reader answers none and nothing is removed", (_, entries) => {
    for (const [k, v] of entries) localStorage.setItem(k, v);
    const before = keys();
    expect(hasValidSessionToken(T0)).toBe(false);
    expect(peekValidSessionToken(T0)).toBeNull();
    expect(readValidSessionToken(T0)).toBeNull();
    expect(keys()).toEqual(before);
  });

  it("counts an unreadable expiry as lapsed", () => {
    localStorage.setItem(GW_JWT_KEY, "jwt-1");
    localStorage.setItem(GW_JWT_EXPIRY_KEY, "soon");
    expect(hasValidSessionToken(T0)).toBe(false);
  });
});

describe("chooseGatewayToken", () => {
  it.each([
    ["a valid stored token", { stored: "stored" }, T0, "stored"],
    ["a lapsed stored token: the settings copy", { stored: "stored", copy: "copy" }, T0 + 24 * 60 * MIN, "copy"],
    ["nothing", {}, T0, null],
  ])("with %s", (_, setup: { stored?: string; copy?: string }, now, expected) => {
    if (setup.stored) storeSessionToken(setup.stored, T0);
    if (setup.copy) updateDaemonConfig({ gatewayJwt: setup.copy });
    expect(chooseGatewayToken(now)).toBe(expected);
  });

  it("removes a lapsed token's keys when it falls back to the copy", () => {
    storeSessionToken("jwt-1", T0);
    expect(chooseGatewayToken(T0 + 24 * 60 * MIN)).toBe("jwt-1");
    expect(keys()).toEqual([null, null]);
  });
});

describe("isCurrentSessionToken", () => {
  it("recognises the stored token and the settings copy, not an older token", () => {
    storeSessionToken("old", T0);
    expect(isCurrentSessionToken("old")).toBe(true);
    storeSessionToken("new", T0);
    expect(isCurrentSessionToken("old")).toBe(false);
    expect(isCurrentSessionToken("new")).toBe(true);
    localStorage.removeItem(GW_JWT_KEY);
    expect(isCurrentSessionToken("new")).toBe(true);
  });
});

describe("the signed-in user", () => {
  const payload = (claims: object) =>
    btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(claims))))
      .replace(/\+/g, "-")
      .replace(/\//g, "_")
      .replace(/=+$/, "");

  it.each([
    ["a token's sub", `h.${payload({ sub: "user-1", email: "a@b" })}.s`, "user-1"],
    ["UTF-8 written in base64url", `h.${payload({ sub: "Zoë ?>>~ 東" })}.s`, "Zoë ?>>~ 東"],
    ["no sub", `h.${payload({ email: "a@b" })}.s`, null],
    ["a sub that is not text", `h.${payload({ sub: 7 })}.s`, null],
    ["no payload", "just-text", null],
    ["a payload that is not JSON", "h.bm90IGpzb24.s", null],
  ])("reads %s", (_case, token, sub) => {
    expect(tokenSubject(token)).toBe(sub);
  });

  it("is the stored token's subject, else the settings copy's", () => {
    expect(sessionSubject()).toBeNull();
    updateDaemonConfig({ gatewayJwt: `h.${payload({ sub: "copy" })}.s` });
    expect(sessionSubject()).toBe("copy");
    storeSessionToken(`h.${payload({ sub: "stored" })}.s`, T0);
    expect(sessionSubject()).toBe("stored");
  });
});
