// Sign-in against the stand-in gateway: the proof key is checked by the gateway.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startStandinGateway, type StandinGateway } from "../gateway/standinGateway.testkit";
import { readDaemonConfig } from "../settings/daemonConfig";
import { hasValidSessionToken } from "../settings/sessionToken";
import { beginBrowserSignIn, redeemSignInCode } from "./browserSignIn";
import { parseSignInCallback } from "./callback";
import { passwordSignIn } from "./passwordSignIn";
import { fetchSignInProviders } from "./providers";

// Sign-in always goes to the built-in gateway; here that is the stand-in on its free port.
const origin = vi.hoisted(() => ({ url: "" }));
vi.mock("../gateway/origins", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../gateway/origins")>();
  return {
    ...actual,
    get BUILTIN_GATEWAY_URL() {
      return origin.url;
    },
  };
});

let gw: StandinGateway;
beforeAll(async () => {
  gw = await startStandinGateway();
  origin.url = gw.url;
});
afterAll(() => gw?.stop());
beforeEach(async () => {
  localStorage.clear();
  await gw.control("reset");
});

/** Follows the start address and the consent page as a browser would, up to the app's callback URL. */
async function consent(startUrl: string, decision: "allow" | "deny"): Promise<string> {
  const page = await fetch(startUrl);
  expect(page.status).toBe(200);
  const href = /id="allow" href="([^"]+)"/
    .exec(await page.text())![1]
    .replace("decision=allow", `decision=${decision}`);
  const redirect = await fetch(new URL(href, gw.url), { redirect: "manual" });
  expect(redirect.status).toBe(302);
  return redirect.headers.get("location")!;
}

describe("sign-in at the stand-in gateway", () => {
  it("signs in with a password", async () => {
    await passwordSignIn(gw.url, "demo@zudodure.test", "demo-password");
    expect(hasValidSessionToken()).toBe(true);
    expect(readDaemonConfig().gatewayUrl).toBe(gw.url);
  });

  it.each([
    ["demo@zudodure.test", "wrong", "Invalid email or password"],
    ["inactive@zudodure.test", "demo-password", "This account is deactivated."],
  ])("refuses %s with the gateway's detail", async (email, password, message) => {
    await expect(passwordSignIn(gw.url, email, password)).rejects.toThrow(message);
    expect(hasValidSessionToken()).toBe(false);
  });

  it("fetches the providers the gateway offers", async () => {
    expect(await fetchSignInProviders(gw.url)).toEqual(["google", "github"]);
  });

  it("completes a browser sign-in whose challenge the gateway checks against the verifier", async () => {
    const callback = await consent(await beginBrowserSignIn("github"), "allow");
    const parsed = parseSignInCallback(callback);
    expect(parsed).toEqual({ code: expect.any(String) });
    await redeemSignInCode((parsed as { code: string }).code);
    expect(hasValidSessionToken()).toBe(true);
    expect(readDaemonConfig().configured).toBe(true);
  });

  it("is refused by the gateway when the verifier does not belong to the challenge", async () => {
    const callback = await consent(await beginBrowserSignIn("github"), "allow");
    await beginBrowserSignIn("github"); // a new start replaces the verifier
    const { code } = parseSignInCallback(callback) as { code: string };
    await expect(redeemSignInCode(code)).rejects.toThrow("Code verifier does not match the sign-in request");
    expect(hasValidSessionToken()).toBe(false);
  });

  it("reads a denied consent as the cancelled text", async () => {
    const callback = await consent(await beginBrowserSignIn("google"), "deny");
    expect(parseSignInCallback(callback)).toEqual({ error: "Sign-in was cancelled." });
  });
});
