import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readDaemonConfig } from "../../lib/settings/daemonConfig";
import { OAUTH_PROVIDERS_KEY } from "../../lib/settings/keys";
import { BUILTIN_GATEWAY_URL } from "../../lib/gateway/origins";
import { useModelStore } from "../../lib/agents/modelStore";
import {
  DEEP_LINK_EVENT,
  FIELDS_REQUIRED_TEXT,
  LOGIN_FAILED_TEXT,
  SIGN_IN_FAILED_TEXT,
  cancelProviderSignIn,
  handleDeepLinkUrls,
  startLoginScreen,
  startProviderSignIn,
  submitPasswordSignIn,
} from "./loginFlow";
import { LOGIN_INITIAL, useLoginStore } from "./loginStore";

vi.mock("../../lib/auth/passwordSignIn", () => ({ passwordSignIn: vi.fn() }));
vi.mock("../../lib/auth/browserSignIn", () => ({
  beginBrowserSignIn: vi.fn(),
  cancelBrowserSignIn: vi.fn(),
  redeemSignInCode: vi.fn(),
}));
vi.mock("../../lib/auth/providers", async (original) => ({
  ...(await original<typeof import("../../lib/auth/providers")>()),
  fetchSignInProviders: vi.fn(),
}));
vi.mock("../../lib/desktop/commands", () => ({ openExternal: vi.fn(async () => {}) }));
import { beginBrowserSignIn, cancelBrowserSignIn, redeemSignInCode } from "../../lib/auth/browserSignIn";
import { passwordSignIn } from "../../lib/auth/passwordSignIn";
import { fetchSignInProviders } from "../../lib/auth/providers";
import { openExternal } from "../../lib/desktop/commands";
import { LOADED_MACHINE_WAIT } from "../../lib/testing/waits.testkit";

const state = () => useLoginStore.getState();
const fetchModels = vi.fn(async () => {});
type Handler = (e: { event: string; payload: unknown }) => void;
let listeners: Map<string, Handler>;
let unlisten: ReturnType<typeof vi.fn>;

function installBridge() {
  listeners = new Map();
  unlisten = vi.fn();
  vi.stubGlobal("__ZUDODURE__", {
    invoke: vi.fn(),
    listen: vi.fn(async (event: string, handler: Handler) => {
      listeners.set(event, handler);
      return unlisten;
    }),
  });
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  localStorage.clear();
  vi.resetAllMocks();
  useLoginStore.setState({ ...LOGIN_INITIAL });
  useModelStore.setState({ fetchModels });
  vi.mocked(fetchSignInProviders).mockResolvedValue(null);
});
afterEach(() => vi.unstubAllGlobals());

describe("showing the screen", () => {
  it("outside the shell starts afresh with no providers and listens to nothing", () => {
    useLoginStore.setState({ error: "old", email: "typed" });
    const stop = startLoginScreen(vi.fn());
    expect(state()).toMatchObject({ error: null, email: "", providers: [] });
    expect(fetchSignInProviders).not.toHaveBeenCalled();
    stop();
  });

  it("inside the shell shows the cached providers for the built-in gateway, then the gateway's answer", async () => {
    installBridge();
    localStorage.setItem(
      OAUTH_PROVIDERS_KEY,
      JSON.stringify({ gatewayUrl: BUILTIN_GATEWAY_URL, providers: ["github"] }),
    );
    vi.mocked(fetchSignInProviders).mockResolvedValue(["apple", "unknown", "google"]);
    const stop = startLoginScreen(vi.fn());
    expect(state().providers).toEqual(["github"]);
    await settle();
    expect(fetchSignInProviders).toHaveBeenCalledWith(BUILTIN_GATEWAY_URL);
    expect(state().providers).toEqual(["google", "apple"]);
    stop();
  });

  it("keeps the defaults when the gateway does not answer, and stops listening when the screen goes", async () => {
    installBridge();
    const stop = startLoginScreen(vi.fn());
    await settle();
    expect(state().providers).toEqual(["google", "microsoft", "github", "apple"]);
    expect(listeners.has(DEEP_LINK_EVENT)).toBe(true);
    stop();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("a provider answer after the screen went changes nothing", async () => {
    installBridge();
    let answer!: (ids: string[]) => void;
    vi.mocked(fetchSignInProviders).mockReturnValue(new Promise((r) => (answer = r)));
    startLoginScreen(vi.fn())();
    answer(["github"]);
    await settle();
    expect(state().providers).toEqual(["google", "microsoft", "github", "apple"]);
  });
});

describe("deep links", () => {
  it("redeems the first sign-in callback of an event, marks the client configured and signs in", async () => {
    const onLogin = vi.fn();
    await handleDeepLinkUrls(
      ["zudodure://elsewhere/x", "zudodure://oauth/auth/callback#code=abc", "zudodure://oauth/auth/callback#code=zzz"],
      onLogin,
    );
    expect(redeemSignInCode).toHaveBeenCalledTimes(1);
    expect(redeemSignInCode).toHaveBeenCalledWith("abc");
    expect(readDaemonConfig().configured).toBe(true);
    expect(fetchModels).toHaveBeenCalled();
    expect(onLogin).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an error callback shows its text", ["zudodure://oauth/signin?error=oauth_denied"], "Sign-in was cancelled."],
    ["a failed redemption shows its message", ["zudodure://oauth/auth/callback#code=abc"], "code expired"],
  ])("%s and clears the pending provider", async (_case, urls, shown) => {
    vi.mocked(redeemSignInCode).mockRejectedValue(new Error("code expired"));
    useLoginStore.setState({ pendingProvider: "github" });
    const onLogin = vi.fn();
    await handleDeepLinkUrls(urls, onLogin);
    expect(state()).toMatchObject({ pendingProvider: null, error: shown });
    expect(onLogin).not.toHaveBeenCalled();
  });

  it("a failure without a message shows the fallback", async () => {
    vi.mocked(redeemSignInCode).mockRejectedValue(new Error(""));
    await handleDeepLinkUrls(["zudodure://oauth/auth/callback#code=abc"], vi.fn());
    expect(state().error).toBe(SIGN_IN_FAILED_TEXT);
  });

  it("reaches the screen through the shell's event", async () => {
    installBridge();
    const onLogin = vi.fn();
    const stop = startLoginScreen(onLogin);
    await settle();
    listeners.get(DEEP_LINK_EVENT)!({ event: DEEP_LINK_EVENT, payload: ["zudodure://oauth/auth/callback#code=k"] });
    await vi.waitFor(() => expect(onLogin).toHaveBeenCalled(), LOADED_MACHINE_WAIT);
    // A payload that is not a list is ignored.
    listeners.get(DEEP_LINK_EVENT)!({ event: DEEP_LINK_EVENT, payload: "zudodure://oauth/auth/callback#code=k" });
    await settle();
    expect(redeemSignInCode).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe("browser sign-in", () => {
  it("opens the provider's start address outside and marks it pending", async () => {
    vi.mocked(beginBrowserSignIn).mockResolvedValue("https://gw/auth/oauth/github/start?x");
    await startProviderSignIn("github");
    expect(openExternal).toHaveBeenCalledWith("https://gw/auth/oauth/github/start?x");
    expect(state()).toMatchObject({ pendingProvider: "github", error: null });
    cancelProviderSignIn();
    expect(cancelBrowserSignIn).toHaveBeenCalled();
    expect(state().pendingProvider).toBeNull();
  });

  it("shows why the start failed", async () => {
    vi.mocked(beginBrowserSignIn).mockRejectedValue(new Error("no crypto"));
    await startProviderSignIn("google");
    expect(state()).toMatchObject({ pendingProvider: null, error: "no crypto" });
  });
});

describe("password sign-in", () => {
  it.each([
    ["no e-mail", "  ", "secret"],
    ["no password", "a@b.c", ""],
  ])("refuses %s without asking the gateway", async (_case, email, password) => {
    useLoginStore.setState({ email, password });
    await submitPasswordSignIn(vi.fn());
    expect(state().error).toBe(FIELDS_REQUIRED_TEXT);
    expect(passwordSignIn).not.toHaveBeenCalled();
  });

  it("signs in at the built-in gateway with the trimmed e-mail, busy meanwhile", async () => {
    let finish!: () => void;
    vi.mocked(passwordSignIn).mockReturnValue(new Promise<void>((r) => (finish = r)));
    useLoginStore.setState({ email: " a@b.c ", password: "pw" });
    const onLogin = vi.fn();
    const done = submitPasswordSignIn(onLogin);
    expect(state().busy).toBe(true);
    // A second submit while the first runs does nothing.
    await submitPasswordSignIn(onLogin);
    expect(passwordSignIn).toHaveBeenCalledTimes(1);
    finish();
    await done;
    expect(passwordSignIn).toHaveBeenCalledWith(BUILTIN_GATEWAY_URL, "a@b.c", "pw");
    expect(readDaemonConfig().configured).toBe(true);
    expect(onLogin).toHaveBeenCalledTimes(1);
    expect(state().busy).toBe(false);
  });

  it.each([
    ["the gateway's detail", new Error("Invalid email or password"), "Invalid email or password"],
    ["the fallback for an error without one", new Error(""), LOGIN_FAILED_TEXT],
  ])("shows %s", async (_case, failure, shown) => {
    vi.mocked(passwordSignIn).mockRejectedValue(failure);
    useLoginStore.setState({ email: "a@b.c", password: "pw" });
    const onLogin = vi.fn();
    await submitPasswordSignIn(onLogin);
    expect(state()).toMatchObject({ error: shown, busy: false });
    expect(onLogin).not.toHaveBeenCalled();
    expect(readDaemonConfig().configured).toBeUndefined();
  });
});
