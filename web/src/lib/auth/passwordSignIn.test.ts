import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readDaemonConfig } from "../settings/daemonConfig";
import { GW_JWT_EXPIRY_KEY, GW_JWT_KEY } from "../settings/keys";
import { LOGIN_NO_TOKEN_TEXT, passwordSignIn } from "./passwordSignIn";

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  localStorage.clear();
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

const json = (status: number, value: unknown) =>
  new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });

describe("passwordSignIn", () => {
  it("posts the credentials with the client headers and stores the session for that origin", async () => {
    fetchMock.mockResolvedValue(json(200, { access_token: "jwt-1", token_type: "bearer" }));
    const before = Date.now();
    await passwordSignIn("https://gw.example/", "me@example.com", "pw");

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("https://gw.example/auth/login");
    expect(init?.method).toBe("POST");
    expect(JSON.parse(String(init?.body))).toEqual({ email: "me@example.com", password: "pw" });
    const headers = Object.keys(init?.headers as Record<string, string>);
    expect(headers.slice(0, 3)).toEqual(["Content-Type", "X-Zideve-Surface", "X-Zideve-Session-Id"]);
    expect(headers).not.toContain("Authorization");

    expect(localStorage.getItem(GW_JWT_KEY)).toBe("jwt-1");
    const expiry = Date.parse(localStorage.getItem(GW_JWT_EXPIRY_KEY)!);
    expect(expiry - before).toBeGreaterThanOrEqual(84_600_000);
    expect(expiry - before).toBeLessThan(84_600_000 + 5_000);
    const config = readDaemonConfig();
    expect(config.gatewayJwt).toBe("jwt-1");
    expect(config.gatewayUrl).toBe("https://gw.example/");
    expect(config.configured).toBeUndefined();
  });

  it.each<[string, () => Response, string]>([
    ["the gateway's detail", () => json(401, { detail: "Invalid email or password" }), "Invalid email or password"],
    ["a status fallback without detail", () => json(500, {}), "Login failed (500)"],
    [
      "a status fallback for an HTML answer",
      () => new Response("<h1>Bad gateway</h1>", { status: 502 }),
      "Login failed (502)",
    ],
    ["no token in a 2xx answer", () => json(200, { token_type: "bearer" }), LOGIN_NO_TOKEN_TEXT],
    ["an empty token in a 2xx answer", () => json(200, { access_token: "" }), LOGIN_NO_TOKEN_TEXT],
    ["a 2xx answer that is not JSON", () => new Response("ok", { status: 200 }), LOGIN_NO_TOKEN_TEXT],
  ])("fails with %s and stores nothing", async (_name, answer, message) => {
    fetchMock.mockResolvedValue(answer());
    await expect(passwordSignIn("https://gw.example", "a@b.c", "pw")).rejects.toThrow(message);
    expect(localStorage.getItem(GW_JWT_KEY)).toBeNull();
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
  });

  it("lets a connection failure through unchanged", async () => {
    const failure = new TypeError("fetch failed");
    fetchMock.mockRejectedValue(failure);
    await expect(passwordSignIn("https://gw.example", "a@b.c", "pw")).rejects.toBe(failure);
  });
});
