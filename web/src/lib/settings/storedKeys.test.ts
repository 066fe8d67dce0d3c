import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OAUTH_PROVIDERS_KEY } from "./keys";
import {
  readBrowserHeadless,
  readLocalAgentId,
  readProviderCache,
  readSelectedModel,
  removeLocalAgentId,
  removeSelectedModel,
  writeBrowserHeadless,
  writeLocalAgentId,
  writeProviderCache,
  writeSelectedModel,
} from "./storedKeys";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("stored keys", () => {
  it("keeps the local agent id and the selected model until removed", () => {
    writeLocalAgentId("agt-1");
    writeSelectedModel("gpt-4.1-mini");
    expect([readLocalAgentId(), readSelectedModel()]).toEqual(["agt-1", "gpt-4.1-mini"]);
    expect(localStorage.getItem("zudodure-local-agent-id")).toBe("agt-1");
    expect(localStorage.getItem("zudodure-selected-model")).toBe("gpt-4.1-mini");
    removeLocalAgentId();
    removeSelectedModel();
    expect([readLocalAgentId(), readSelectedModel()]).toEqual([null, null]);
  });

  it("stores the browser switch as the texts true and false", () => {
    expect(readBrowserHeadless()).toBe(false);
    writeBrowserHeadless(true);
    expect(localStorage.getItem("zudodure-browser-headless")).toBe("true");
    expect(readBrowserHeadless()).toBe(true);
    writeBrowserHeadless(false);
    expect(localStorage.getItem("zudodure-browser-headless")).toBe("false");
  });
});

describe("sign-in provider cache", () => {
  const ORIGIN = "http://127.0.0.1:8787";

  it("writes the origin asked and the list", () => {
    writeProviderCache(ORIGIN, ["google", "github"]);
    expect(JSON.parse(localStorage.getItem(OAUTH_PROVIDERS_KEY)!)).toEqual({
      gatewayUrl: ORIGIN,
      providers: ["google", "github"],
    });
    expect(readProviderCache(ORIGIN)).toEqual(["google", "github"]);
  });

  it.each([
    ["another origin", { gatewayUrl: "http://other", providers: ["google"] }, null],
    ["the origin with a trailing slash", { gatewayUrl: ORIGIN + "/", providers: ["google"] }, null],
    ["providers that are not a list", { gatewayUrl: ORIGIN, providers: "google" }, null],
    [
      "entries that are not texts",
      { gatewayUrl: ORIGIN, providers: ["google", 3, null, "apple"] },
      ["google", "apple"],
    ],
    ["text that is not JSON", "{oops", null],
  ])("with %s", (_, cache, expected) => {
    localStorage.setItem(OAUTH_PROVIDERS_KEY, typeof cache === "string" ? cache : JSON.stringify(cache));
    expect(readProviderCache(ORIGIN)).toEqual(expected);
  });

  it("swallows a failed write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota exceeded");
    });
    expect(() => writeProviderCache(ORIGIN, ["google"])).not.toThrow();
  });
});
