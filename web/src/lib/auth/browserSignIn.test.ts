import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BUILTIN_GATEWAY_URL } from "../gateway/origins";
import { readDaemonConfig } from "../settings/daemonConfig";
import { GW_JWT_KEY } from "../settings/keys";
import {
  beginBrowserSignIn,
  cancelBrowserSignIn,
  codeChallengeOf,
  createCodeVerifier,
  hasPendingBrowserSignIn,
  NO_SIGN_IN_PENDING_TEXT,
  redeemSignInCode,
  SIGN_IN_NO_TOKEN_TEXT,
} from "./browserSignIn";

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  localStorage.clear();
  cancelBrowserSignIn();
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

const json = (status: number, value: unknown) => new Response(JSON.stringify(value), { status });
const sentVerifier = (call = 0) => JSON.parse(String(fetchMock.mock.calls[call][1]?.body)).code_verifier as string;

describe("proof key", () => {
  it("makes 64-character base64url verifiers, different each time", () => {
    const a = createCodeVerifier();
    expect(a).toMatch(/^[A-Za-z0-9_-]{64}$/);
    expect(createCodeVerifier()).not.toBe(a);
  });

  it("derives the S256 challenge of the standard's example", async () => {
    expect(await codeChallengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
  });
});

describe("beginBrowserSignIn", () => {
  it("answers the start address with the escaped return address and the verifier's challenge", async () => {
    const url = await beginBrowserSignIn("github");
    const prefix = BUILTIN_GATEWAY_URL + "/auth/oauth/github/start?return_to=zudodure%3A%2F%2Foauth&code_challenge=";
    expect(url.startsWith(prefix)).toBe(true);
    const challenge = url.slice(prefix.length);
    expect(challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);

    fetchMock.mockResolvedValue(json(200, { access_token: "jwt" }));
    await redeemSignInCode("c");
    expect(await codeChallengeOf(sentVerifier())).toBe(challenge);
  });

  it("replaces the pending verifier when started again", async () => {
    await beginBrowserSignIn("google");
    const second = await beginBrowserSignIn("google");
    fetchMock.mockResolvedValue(json(200, { access_token: "jwt" }));
    await redeemSignInCode("c");
    expect(second.endsWith(await codeChallengeOf(sentVerifier()))).toBe(true);
  });
});

describe("redeemSignInCode", () => {
  it("posts code and verifier, stores the session and marks the client configured", async () => {
    await beginBrowserSignIn("google");
    fetchMock.mockResolvedValue(json(200, { access_token: "jwt-9" }));
    await redeemSignInCode("the-code");

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(BUILTIN_GATEWAY_URL + "/auth/oauth/redeem");
    expect(init?.headers).toEqual({ "Content-Type": "application/json" });
    expect(Object.keys(JSON.parse(String(init?.body)))).toEqual(["code", "code_verifier"]);
    expect(localStorage.getItem(GW_JWT_KEY)).toBe("jwt-9");
    expect(readDaemonConfig()).toMatchObject({ gatewayJwt: "jwt-9", configured: true });
    expect(hasPendingBrowserSignIn()).toBe(false);
  });

  it("refuses without a pending sign-in, so a second redemption fails", async () => {
    await expect(redeemSignInCode("x")).rejects.toThrow(NO_SIGN_IN_PENDING_TEXT);
    await beginBrowserSignIn("google");
    fetchMock.mockResolvedValue(json(200, { access_token: "jwt" }));
    await redeemSignInCode("x");
    await expect(redeemSignInCode("x")).rejects.toThrow(NO_SIGN_IN_PENDING_TEXT);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("refuses after a cancel", async () => {
    await beginBrowserSignIn("google");
    cancelBrowserSignIn();
    await expect(redeemSignInCode("x")).rejects.toThrow(NO_SIGN_IN_PENDING_TEXT);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each<[string, () => Response, string]>([
    ["the gateway's detail", () => json(400, { detail: "Sign-in code is invalid" }), "Sign-in code is invalid"],
    ["a status fallback", () => new Response("nope", { status: 500 }), "Sign-in failed (500)"],
    ["no token in a 2xx answer", () => json(200, {}), SIGN_IN_NO_TOKEN_TEXT],
  ])("fails with %s, stores nothing and keeps the verifier pending", async (_name, answer, message) => {
    await beginBrowserSignIn("google");
    fetchMock.mockResolvedValueOnce(answer());
    await expect(redeemSignInCode("x")).rejects.toThrow(message);
    expect(localStorage.getItem(GW_JWT_KEY)).toBeNull();
    expect(readDaemonConfig().configured).toBeUndefined();
    expect(hasPendingBrowserSignIn()).toBe(true);

    fetchMock.mockResolvedValueOnce(json(200, { access_token: "later" }));
    await redeemSignInCode("y");
    expect(localStorage.getItem(GW_JWT_KEY)).toBe("later");
  });
});
