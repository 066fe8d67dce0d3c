import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OAUTH_PROVIDERS_KEY } from "../settings/keys";
import { fetchSignInProviders, reduceProviders } from "./providers";

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  localStorage.clear();
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const json = (status: number, value: unknown) => new Response(JSON.stringify(value), { status });
const cache = () => JSON.parse(localStorage.getItem(OAUTH_PROVIDERS_KEY) ?? "null");

/** A request that only ends when its signal aborts it. */
function hangUntilAborted(_url: unknown, init?: RequestInit): Promise<Response> {
  return new Promise((_resolve, reject) => {
    init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
  });
}

describe("reduceProviders", () => {
  it.each<[unknown[], string[]]>([
    [
      ["github", "google"],
      ["google", "github"],
    ],
    [["google", "okta"], ["google"]],
    [
      ["apple", "microsoft", "github", "google"],
      ["google", "microsoft", "github", "apple"],
    ],
    [[], []],
    [["GOOGLE", 1, null], []],
  ])("%j gives %j", (ids, expected) => {
    expect(reduceProviders(ids)).toEqual(expected);
  });
});

describe("fetchSignInProviders", () => {
  it("keeps the texts of the answer and caches them for the origin", async () => {
    fetchMock.mockResolvedValue(json(200, { providers: ["google", "github", 7] }));
    expect(await fetchSignInProviders("https://gw.example")).toEqual(["google", "github"]);
    expect(fetchMock.mock.calls[0][0]).toBe("https://gw.example/auth/oauth/providers");
    expect(cache()).toEqual({ gatewayUrl: "https://gw.example", providers: ["google", "github"] });
  });

  it.each<[string, () => Promise<Response>]>([
    ["a network error", () => Promise.reject(new TypeError("fetch failed"))],
    ["a failure status", async () => json(503, { providers: ["apple"] })],
    ["an answer that is not JSON", async () => new Response("<html>", { status: 200 })],
    ["providers that are not a list", async () => json(200, { providers: "google" })],
  ])("tries again after %s", async (_name, first) => {
    fetchMock.mockImplementationOnce(first).mockResolvedValueOnce(json(200, { providers: ["apple"] }));
    expect(await fetchSignInProviders("https://gw.example")).toEqual(["apple"]);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("answers none after two failed tries and leaves the cache as it was", async () => {
    localStorage.setItem(
      OAUTH_PROVIDERS_KEY,
      JSON.stringify({ gatewayUrl: "https://gw.example", providers: ["github"] }),
    );
    fetchMock.mockResolvedValue(json(500, {}));
    expect(await fetchSignInProviders("https://gw.example")).toBeNull();
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(cache()).toEqual({ gatewayUrl: "https://gw.example", providers: ["github"] });
  });

  it("gives each try 8 s, so two hanging tries end in none after 16 s", async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hangUntilAborted);
    let result: string[] | null | undefined;
    void fetchSignInProviders("https://gw.example").then((r) => (result = r));

    await vi.advanceTimersByTimeAsync(7_999);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(7_999);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("disarms a try's timer when the try ends", async () => {
    vi.useFakeTimers();
    fetchMock.mockResolvedValue(json(200, { providers: [] }));
    expect(await fetchSignInProviders("https://gw.example")).toEqual([]);
    const signal = fetchMock.mock.calls[0][1]?.signal;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(signal?.aborted).toBe(false);
  });
});
