import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useModelStore } from "../../lib/agents/modelStore";
import { cancelBrowserSignIn, hasPendingBrowserSignIn } from "../../lib/auth/browserSignIn";
import { BUILTIN_GATEWAY_URL } from "../../lib/gateway/origins";
import { readDaemonConfig } from "../../lib/settings/daemonConfig";
import { GW_JWT_KEY, OAUTH_PROVIDERS_KEY } from "../../lib/settings/keys";
import { LoginScreen } from "./LoginScreen";

const fetchMock = vi.fn<typeof fetch>();
const fetchModels = vi.fn(async () => {});
type Handler = (e: { event: string; payload: unknown }) => void;

let listeners: Map<string, Handler>;
let invoke: ReturnType<typeof vi.fn>;
let unlisten: ReturnType<typeof vi.fn>;

function installBridge() {
  listeners = new Map();
  unlisten = vi.fn();
  invoke = vi.fn(async () => null);
  (globalThis as { __ZUDODURE__?: unknown }).__ZUDODURE__ = {
    invoke,
    listen: vi.fn(async (event: string, handler: Handler) => {
      listeners.set(event, handler);
      return unlisten;
    }),
  };
}

/** Delivers one deep-link event, as the shell does for a second launch. */
async function deepLink(...urls: string[]) {
  await waitFor(() => expect(listeners.has("deep-link://new-url")).toBe(true));
  await act(async () => listeners.get("deep-link://new-url")!({ event: "deep-link://new-url", payload: urls }));
}

const json = (status: number, value: unknown) => new Response(JSON.stringify(value), { status });
const providersAnswer = (providers: unknown[]) => (url: string) =>
  url.endsWith("/auth/oauth/providers") ? json(200, { providers }) : undefined;

/** Routes each request by URL; the providers request answers `providers` unless told otherwise. */
function routeFetch(...routes: ((url: string, init?: RequestInit) => Response | undefined)[]) {
  fetchMock.mockImplementation(async (input, init) => {
    for (const route of routes) {
      const answer = route(String(input), init);
      if (answer) return answer;
    }
    return json(404, { detail: "Not Found" });
  });
}

const providerButtons = () => screen.queryAllByRole("button", { name: /^Sign in with / });

beforeEach(() => {
  localStorage.clear();
  cancelBrowserSignIn();
  fetchMock.mockReset();
  fetchModels.mockClear();
  vi.stubGlobal("fetch", fetchMock);
  useModelStore.setState({ fetchModels });
});
afterEach(() => {
  delete (globalThis as { __ZUDODURE__?: unknown }).__ZUDODURE__;
  vi.unstubAllGlobals();
});

describe("LoginScreen outside the desktop shell", () => {
  it("shows no provider buttons, no divider and asks for no providers", () => {
    render(<LoginScreen onLogin={() => {}} />);
    expect(screen.getByRole("heading", { name: "Sign in to Zideve AI" })).toBeInTheDocument();
    expect(providerButtons()).toEqual([]);
    expect(screen.queryByText("or")).toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("shows the form with its hints and placeholders", () => {
    render(<LoginScreen onLogin={() => {}} />);
    const email = screen.getByLabelText("Email");
    const password = screen.getByLabelText("Password");
    expect(email).toHaveAttribute("type", "email");
    expect(email).toHaveAttribute("autocomplete", "username");
    expect(email).toBeRequired();
    expect(password).toHaveAttribute("type", "password");
    expect(password).toHaveAttribute("autocomplete", "current-password");
    expect(password).toHaveAttribute("placeholder", "••••••••");
    expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();
  });
});

describe("LoginScreen providers inside the desktop shell", () => {
  beforeEach(installBridge);

  it("starts with the default providers and narrows them to the known ones the gateway offers", async () => {
    let answer!: (r: Response) => void;
    fetchMock.mockReturnValue(new Promise((r) => (answer = r)));
    render(<LoginScreen onLogin={() => {}} />);
    expect(providerButtons().map((b) => b.textContent)).toEqual([
      "Sign in with Google",
      "Sign in with Microsoft",
      "Sign in with GitHub",
      "Sign in with Apple",
    ]);
    expect(screen.getByText("or")).toBeInTheDocument();
    expect(fetchMock.mock.calls[0][0]).toBe(BUILTIN_GATEWAY_URL + "/auth/oauth/providers");

    await act(async () => answer(json(200, { providers: ["okta", "google"] })));
    expect(providerButtons().map((b) => b.textContent)).toEqual(["Sign in with Google"]);
  });

  it("starts with the list cached for the built-in gateway and ignores another origin's cache", () => {
    fetchMock.mockReturnValue(new Promise(() => {}));
    localStorage.setItem(
      OAUTH_PROVIDERS_KEY,
      JSON.stringify({ gatewayUrl: BUILTIN_GATEWAY_URL, providers: ["apple", "github"] }),
    );
    const { unmount } = render(<LoginScreen onLogin={() => {}} />);
    expect(providerButtons().map((b) => b.textContent)).toEqual(["Sign in with GitHub", "Sign in with Apple"]);
    unmount();

    localStorage.setItem(
      OAUTH_PROVIDERS_KEY,
      JSON.stringify({ gatewayUrl: "https://other.example", providers: ["apple"] }),
    );
    render(<LoginScreen onLogin={() => {}} />);
    expect(providerButtons()).toHaveLength(4);
  });

  it("hides every provider button when the gateway offers none, and keeps them when it cannot answer", async () => {
    routeFetch(providersAnswer([]));
    const { unmount } = render(<LoginScreen onLogin={() => {}} />);
    await waitFor(() => expect(providerButtons()).toEqual([]));
    expect(screen.queryByText("or")).toBeNull();
    unmount();

    localStorage.removeItem(OAUTH_PROVIDERS_KEY); // the empty answer was cached
    fetchMock.mockReset();
    fetchMock.mockResolvedValue(json(500, {}));
    render(<LoginScreen onLogin={() => {}} />);
    await waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));
    await act(async () => {});
    expect(providerButtons()).toHaveLength(4);
  });

  it("opens the provider's start address in the system browser and shows the pending line", async () => {
    routeFetch(providersAnswer(["google", "github"]));
    render(<LoginScreen onLogin={() => {}} />);
    await waitFor(() => expect(providerButtons()).toHaveLength(2));
    await userEvent.click(screen.getByRole("button", { name: "Sign in with GitHub" }));

    expect(screen.getByText(/Complete sign-in with GitHub in your browser…/)).toBeInTheDocument();
    expect(providerButtons()).toEqual([]);
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("open_external", expect.anything()));
    const { url } = invoke.mock.calls.find(([cmd]) => cmd === "open_external")![1] as { url: string };
    expect(url).toMatch(
      new RegExp(
        "^" +
          BUILTIN_GATEWAY_URL +
          "/auth/oauth/github/start\\?return_to=zudodure%3A%2F%2Foauth&code_challenge=[\\w-]{43}$",
      ),
    );
    expect(screen.getByLabelText("Email")).toBeEnabled();

    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByText(/Complete sign-in/)).toBeNull();
    expect(providerButtons()).toHaveLength(2);
    expect(hasPendingBrowserSignIn()).toBe(false);
  });

  it("stops listening for deep links when it goes away", async () => {
    routeFetch(providersAnswer([]));
    const { unmount } = render(<LoginScreen onLogin={() => {}} />);
    await waitFor(() => expect(listeners.has("deep-link://new-url")).toBe(true));
    unmount();
    expect(unlisten).toHaveBeenCalled();
  });
});

describe("LoginScreen deep links", () => {
  beforeEach(installBridge);

  async function startProvider(onLogin = () => {}) {
    render(<LoginScreen onLogin={onLogin} />);
    await waitFor(() => expect(providerButtons().length).toBeGreaterThan(0));
    await userEvent.click(screen.getByRole("button", { name: "Sign in with Google" }));
    await waitFor(() => expect(hasPendingBrowserSignIn()).toBe(true));
  }

  it("shows a callback's error and clears the pending line", async () => {
    routeFetch(providersAnswer(["google"]));
    await startProvider();
    await deepLink("zudodure://oauth/signin?error=oauth_email");
    expect(screen.getByRole("alert")).toHaveTextContent("Your account has no verified email address.");
    expect(screen.queryByText(/Complete sign-in/)).toBeNull();
  });

  it("handles only the first callback of an event", async () => {
    routeFetch(providersAnswer(["google"]));
    await startProvider();
    await deepLink(
      "https://example.com/not-a-callback",
      "zudodure://oauth/signin?error=oauth_denied",
      "zudodure://oauth/auth/callback#code=abc",
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Sign-in was cancelled.");
    expect(fetchMock.mock.calls.some(([url]) => String(url).endsWith("/auth/oauth/redeem"))).toBe(false);
  });

  it("redeems a code, marks the client configured, loads the models and reports the sign-in", async () => {
    routeFetch(providersAnswer(["google"]), (url) =>
      url.endsWith("/auth/oauth/redeem") ? json(200, { access_token: "jwt-deep" }) : undefined,
    );
    const onLogin = vi.fn(() => expect(fetchModels).toHaveBeenCalled());
    await startProvider(onLogin);
    await deepLink("zudodure://oauth/auth/callback#code=abc");
    await waitFor(() => expect(onLogin).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem(GW_JWT_KEY)).toBe("jwt-deep");
    expect(readDaemonConfig().configured).toBe(true);
  });

  it.each<[string, () => Response, string]>([
    ["the gateway's detail", () => json(400, { detail: "Sign-in code is invalid" }), "Sign-in code is invalid"],
    ["the fallback text", () => json(500, {}), "Sign-in failed (500)"],
  ])("shows a failed redemption with %s", async (_name, answer, message) => {
    routeFetch(providersAnswer(["google"]), (url) => (url.endsWith("/auth/oauth/redeem") ? answer() : undefined));
    const onLogin = vi.fn();
    await startProvider(onLogin);
    await deepLink("zudodure://oauth/auth/callback#code=abc");
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(message));
    expect(screen.queryByText(/Complete sign-in/)).toBeNull();
    expect(onLogin).not.toHaveBeenCalled();
  });

  it("refuses a code that arrives with no sign-in under way", async () => {
    routeFetch(providersAnswer(["google"]));
    render(<LoginScreen onLogin={() => {}} />);
    await deepLink("zudodure://oauth/auth/callback#code=abc");
    expect(screen.getByRole("alert")).toHaveTextContent("No sign-in in progress — please try again.");
  });
});

describe("LoginScreen password form", () => {
  const fill = async (email: string, password: string) => {
    if (email) await userEvent.type(screen.getByLabelText("Email"), email);
    if (password) await userEvent.type(screen.getByLabelText("Password"), password);
  };
  const form = () => screen.getByRole("form", { name: "Sign in to Zideve AI" });

  it.each([
    ["an e-mail of blanks", "   ", "secret"],
    ["an empty password", "me@example.com", ""],
  ])("refuses %s without a request", async (_name, email, password) => {
    render(<LoginScreen onLogin={() => {}} />);
    await fill(email, password);
    fireEvent.submit(form());
    expect(screen.getByRole("alert")).toHaveTextContent("Email and password are required.");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("signs in at the built-in gateway with the trimmed e-mail, showing the busy state meanwhile", async () => {
    let answer!: (r: Response) => void;
    fetchMock.mockReturnValue(new Promise((r) => (answer = r)));
    const onLogin = vi.fn();
    render(<LoginScreen onLogin={onLogin} />);
    await fill("  me@example.com ", " pw ");
    await userEvent.click(screen.getByRole("button", { name: "Sign in" }));

    expect(screen.getByRole("button", { name: "Signing in…" })).toBeDisabled();
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(BUILTIN_GATEWAY_URL + "/auth/login");
    expect(JSON.parse(String(init?.body))).toEqual({ email: "me@example.com", password: " pw " });

    await act(async () => answer(json(200, { access_token: "jwt-pw" })));
    await waitFor(() => expect(onLogin).toHaveBeenCalledTimes(1));
    expect(fetchModels).toHaveBeenCalled();
    expect(readDaemonConfig()).toMatchObject({
      configured: true,
      gatewayUrl: BUILTIN_GATEWAY_URL,
      gatewayJwt: "jwt-pw",
    });
    expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();
  });

  it.each<[string, () => Promise<Response>, string]>([
    [
      "the gateway's detail",
      async () => json(401, { detail: "Invalid email or password" }),
      "Invalid email or password",
    ],
    ["a token-less answer", async () => json(200, {}), "Login failed (the gateway sent no session token)"],
    ["a failure without a message", () => Promise.reject(new Error("")), "Login failed"],
  ])("shows %s and ends the busy state", async (_name, answer, message) => {
    fetchMock.mockImplementation(answer);
    const onLogin = vi.fn();
    render(<LoginScreen onLogin={onLogin} />);
    await fill("me@example.com", "pw");
    await userEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await waitFor(() =>
      expect(screen.getByRole("alert")).toHaveTextContent(new RegExp("^" + message.replace(/[()]/g, "\\$&") + "$")),
    );
    expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();
    expect(onLogin).not.toHaveBeenCalled();
    expect(readDaemonConfig().configured).toBeUndefined();
  });
});
