import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DAEMON_CONFIG_KEY, GW_JWT_EXPIRY_KEY, GW_JWT_KEY, SELECTED_MODEL_KEY } from "../settings/keys";
import { useModelStore } from "./modelStore";

const NOW = Date.parse("2026-12-12T12:00:00.000Z");
const model = (id: string) => ({
  id,
  display_name: null,
  input_credits_per_1m: null,
  output_credits_per_1m: null,
  input_modalities: null,
  supports_tools: null,
});

function answer(status: number, body: unknown) {
  return vi.fn(async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
}
function storeToken(token: string, expiresIn: number) {
  localStorage.setItem(GW_JWT_KEY, token);
  localStorage.setItem(GW_JWT_EXPIRY_KEY, new Date(NOW + expiresIn).toISOString());
}
const state = () => useModelStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  localStorage.clear();
  useModelStore.setState({ models: [], selectedModel: null, loading: false });
  localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayUrl: "https://gw.test/" }));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("fetchModels", () => {
  it.each([
    ["a valid stored token", () => storeToken("stored", 120_000), "stored"],
    [
      "the settings copy when the stored token lapses within a minute",
      () => {
        storeToken("stored", 59_000);
        localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayUrl: "https://gw.test/", gatewayJwt: "copy" }));
      },
      "copy",
    ],
  ])("asks the gateway with %s, as a plain request", async (_name, arrange, token) => {
    arrange();
    const fetchMock = answer(200, { data: [model("a")] });
    vi.stubGlobal("fetch", fetchMock);
    await state().fetchModels();
    expect(fetchMock).toHaveBeenCalledWith("https://gw.test/v1/models", {
      headers: { Authorization: `Bearer ${token}` },
    });
    // The lapsed token is left where it is.
    expect(localStorage.getItem(GW_JWT_KEY)).toBe("stored");
  });

  it.each([
    ["no token", () => {}],
    [
      "no gateway",
      () => {
        storeToken("t", 120_000);
        localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayUrl: "" }));
      },
    ],
  ])("does nothing with %s", async (_name, arrange) => {
    arrange();
    const fetchMock = answer(200, { data: [model("a")] });
    vi.stubGlobal("fetch", fetchMock);
    await state().fetchModels();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(state().loading).toBe(false);
  });

  it.each([
    ["keeps a stored choice the list offers", "b", "b"],
    ["falls back to the first model", "gone", "a"],
    ["picks the first model without a choice", null, "a"],
  ])("%s", async (_name, stored, selected) => {
    storeToken("t", 120_000);
    if (stored !== null) localStorage.setItem(SELECTED_MODEL_KEY, stored);
    vi.stubGlobal("fetch", answer(200, { data: [model("a"), model("b")] }));
    await state().fetchModels();
    expect(state()).toMatchObject({ selectedModel: selected, loading: false });
    expect(state().models.map((m) => m.id)).toEqual(["a", "b"]);
    expect(localStorage.getItem(SELECTED_MODEL_KEY)).toBe(selected);
  });

  it.each([
    ["a failure status", () => answer(500, { data: [model("x")] })],
    ["an empty list", () => answer(200, { data: [] })],
    ["no list", () => answer(200, {})],
    ["an answer that is not JSON", () => answer(200, "<html>")],
    [
      "a network failure",
      () =>
        vi.fn(async () => {
          throw new TypeError("Failed to fetch");
        }),
    ],
  ])("keeps what it had after %s", async (_name, fetchMock) => {
    storeToken("t", 120_000);
    useModelStore.setState({ models: [model("old")], selectedModel: "old" });
    vi.stubGlobal("fetch", fetchMock());
    await state().fetchModels();
    expect(state()).toMatchObject({ models: [model("old")], selectedModel: "old", loading: false });
  });

  it("is loading while the request runs", async () => {
    storeToken("t", 120_000);
    let release!: (r: Response) => void;
    vi.stubGlobal(
      "fetch",
      vi.fn(() => new Promise<Response>((r) => (release = r))),
    );
    const done = state().fetchModels();
    expect(state().loading).toBe(true);
    release(new Response(JSON.stringify({ data: [model("a")] })));
    await done;
    expect(state().loading).toBe(false);
  });
});

describe("choosing", () => {
  it("selectModel stores any id; reset forgets everything", () => {
    state().selectModel("not-listed");
    expect(state().selectedModel).toBe("not-listed");
    expect(localStorage.getItem(SELECTED_MODEL_KEY)).toBe("not-listed");
    useModelStore.setState({ models: [model("a")] });
    state().reset();
    expect(state()).toMatchObject({ models: [], selectedModel: null });
    expect(localStorage.getItem(SELECTED_MODEL_KEY)).toBeNull();
  });
});
