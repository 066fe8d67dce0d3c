import { describe, expect, it } from "vitest";
import { parseSignInCallback, SIGN_IN_ERROR_TEXTS } from "./callback";

const failed = { error: SIGN_IN_ERROR_TEXTS.oauth_failed };

describe("parseSignInCallback", () => {
  it.each<[string, ReturnType<typeof parseSignInCallback>]>([
    ["zudodure://oauth/auth/callback#code=abc", { code: "abc" }],
    ["zudodure://oauth/auth/callback#state=x&code=a%2Bb%3D", { code: "a+b=" }],
    ["zudodure://oauth/auth/callback?code=abc", failed],
    ["zudodure://oauth/auth/callback#code=", failed],
    ["zudodure://oauth/auth/callback", failed],
    ["zudodure://oauth/signin?error=oauth_denied", { error: "Sign-in was cancelled." }],
    ["zudodure://oauth/signin?error=oauth_email", { error: "Your account has no verified email address." }],
    ["zudodure://oauth/signin?error=account_inactive", { error: "This account is deactivated." }],
    ["zudodure://oauth/signin?error=oauth_unavailable", { error: "That sign-in method isn’t available right now." }],
    ["zudodure://oauth/signin?error=something_else", failed],
    ["zudodure://oauth/signin?error=toString", failed],
    ["zudodure://oauth/signin?error=", failed],
    ["zudodure://oauth/signin", failed],
    ["zudodure://oauth/signin#error=oauth_denied", failed],
    ["zudodure://oauth", null],
    ["zudodure://oauthx/auth/callback#code=abc", null],
    ["zudodure://other/auth/callback#code=abc", null],
    ["https://oauth/auth/callback#code=abc", null],
    ["zudodure://oauth/elsewhere#code=abc", null],
    ["zudodure://oauth/auth/callback/more#code=abc", null],
  ])("%s", (url, expected) => {
    expect(parseSignInCallback(url)).toEqual(expected);
  });

  it("writes every error text with the typographic apostrophe", () => {
    for (const text of Object.values(SIGN_IN_ERROR_TEXTS)) expect(text).not.toContain("'");
  });
});
