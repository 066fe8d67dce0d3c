import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { AgentConnection, ConnectionConfig } from "../lib/agents/connection";
import type { Agent } from "../lib/api/types";
import { useAgentsStore } from "../lib/agents/agentsStore";
import { useConnectionRegistry } from "../lib/agents/connectionRegistry";
import { useModelStore } from "../lib/agents/modelStore";
import { readDaemonConfig, writeDaemonConfig, DAEMON_CONFIG_DEFAULTS } from "../lib/settings/daemonConfig";
import { GW_JWT_EXPIRY_KEY, GW_JWT_KEY, HELD_CHATS_KEY, LOCAL_AGENT_ID_KEY } from "../lib/settings/keys";
import { MAIN_TAB, usePanelStore } from "../lib/agents/panelStore";
import { getRuntime, useAgentRuntimeStore } from "../lib/agents/runtimeStore";
import { usePairingStore } from "../lib/agents/pairingStore";
import { useThemeStore } from "../lib/theme/themeStore";
import { useUpdateStore } from "../lib/update/updateStore";
import { AppRoot, OPEN_CHAT_TIP, RESIZE_TIP, UPDATE_CHECK_DELAY_MS } from "./AppRoot";
import { START_AGAIN_HINT } from "../lib/agents/agentStopped";
import { START_FAILED_PREFIX } from "../lib/agents/localAgentStart";
import { PAGE_CRASHED } from "./pageRestart";

vi.mock("../features/login/LoginScreen", () => ({
  LoginScreen: ({ onLogin }: { onLogin(): void }) => (
    <button type="button" onClick={onLogin}>
      fake sign-in
    </button>
  ),
}));
const chat = vi.hoisted(() => ({ broken: false }));
vi.mock("../features/chat/ChatPanel", () => ({
  ChatPanel: ({ onClose }: { onClose(): void }) => {
    if (chat.broken) throw new TypeError("Cannot read properties of undefined (reading 'toLocaleString')");
    return (
      <button type="button" onClick={onClose}>
        close chat
      </button>
    );
  },
}));
vi.mock("../lib/desktop/commands", async (original) => ({
  ...(await original<typeof import("../lib/desktop/commands")>()),
  startAgentDaemonOrThrow: vi.fn(),
}));
vi.mock("./backgroundWork", () => ({ startBackgroundWork: vi.fn(), stopBackgroundWork: vi.fn() }));
import { startBackgroundWork, stopBackgroundWork } from "./backgroundWork";
vi.mock("../lib/telemetry/telemetry", () => ({ startTelemetry: vi.fn(), trackPageView: vi.fn(), track: vi.fn() }));
import { startAgentDaemonOrThrow } from "../lib/desktop/commands";
import { startTelemetry, track, trackPageView } from "../lib/telemetry/telemetry";
import { chatSeed } from "../lib/agents/runtime.testkit";
import { noteSessionAccount, useSessionAccount } from "../lib/settings/sessionAccount";

const LOCAL: Agent = {
  id: "local-1",
  type: "local",
  label: "Local agent",
  running: false,
  task_count: 0,
  role_name: null,
};

let ensureLocalAgent: Mock<() => Promise<Agent[] | null>>;
let connectOrUpdate: Mock<(agentId: string, config: ConnectionConfig) => AgentConnection>;
let fetchModels: Mock<() => Promise<void>>;
let resetModels: Mock<() => void>;

/** A session token whose payload names the user. */
const tokenFor = (sub: string) => `h.${btoa(JSON.stringify({ sub })).replace(/=+$/, "")}.sig`;

function storeSession({ configured = true, valid = true, token = "jwt" } = {}) {
  writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, configured, gatewayJwt: token });
  localStorage.setItem(GW_JWT_KEY, token);
  localStorage.setItem(GW_JWT_EXPIRY_KEY, new Date(Date.now() + (valid ? 3_600_000 : -1)).toISOString());
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  Object.defineProperty(window, "innerWidth", { value: 900, configurable: true });
  usePanelStore.setState({ panelOpen: true, activeTab: MAIN_TAB, agentTabs: [] });
  ensureLocalAgent = vi.fn(async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, LOCAL.id);
    useAgentsStore.setState({ agents: [LOCAL] });
    return [LOCAL];
  });
  useAgentsStore.setState({ agents: [], ensureLocalAgent });
  connectOrUpdate = vi.fn((): AgentConnection => ({}) as AgentConnection);
  useConnectionRegistry.setState({ connections: {}, connectOrUpdate });
  fetchModels = vi.fn(async () => {});
  resetModels = vi.fn();
  useModelStore.setState({ fetchModels, reset: resetModels });
  vi.mocked(startAgentDaemonOrThrow)
    .mockReset()
    .mockResolvedValue({ url: "ws://127.0.0.1:9100/ws", token: "tok", running: true });
  vi.mocked(trackPageView).mockClear();
  useAgentRuntimeStore.setState({ runtimes: {} });
  useSessionAccount.setState({ account: null });
  chat.broken = false;
});
afterEach(() => vi.useRealTimers());

describe("signed in or not at start", () => {
  it.each([
    [{ configured: false, valid: true }, false],
    [{ configured: true, valid: false }, false],
    [{ configured: true, valid: true }, true],
  ])("%j shows the dashboard: %s", (session, dashboard) => {
    storeSession(session);
    render(<AppRoot />);
    expect(!!screen.queryByTestId("sidebar")).toBe(dashboard);
    expect(!!screen.queryByText("fake sign-in")).toBe(!dashboard);
  });

  it("starts telemetry with the (empty) version", async () => {
    render(<AppRoot />);
    await waitFor(() => expect(startTelemetry).toHaveBeenCalledWith(""));
  });
});

describe("start page", () => {
  it.each([
    ["/?page=secrets&service=github&fields=token", "secrets"],
    ["/?page=files", "overview"],
    ["/", "overview"],
  ])("%s starts on %s without tracking it", (url, page) => {
    window.history.replaceState(null, "", url);
    storeSession();
    render(<AppRoot />);
    expect(screen.getByTestId(`page-${page}`)).toBeInTheDocument();
    expect(trackPageView).not.toHaveBeenCalled();
  });
});

describe("signed-in sequence", () => {
  it("fetches models, starts the local daemon, connects, stores the address and opens the tab", async () => {
    storeSession();
    render(<AppRoot />);
    await waitFor(() => expect(usePanelStore.getState().activeTab).toBe(LOCAL.id));
    expect(fetchModels).toHaveBeenCalledTimes(1);
    expect(startAgentDaemonOrThrow).toHaveBeenCalledWith(LOCAL.id);
    expect(connectOrUpdate).toHaveBeenCalledWith(LOCAL.id, { url: "ws://127.0.0.1:9100/ws", token: "tok" });
    expect(readDaemonConfig()).toMatchObject({ url: "ws://127.0.0.1:9100/ws", token: "tok", configured: true });
    expect(usePanelStore.getState().agentTabs).toEqual([LOCAL]);
  });

  it("opens the tab without connecting when the daemon start fails", async () => {
    vi.mocked(startAgentDaemonOrThrow).mockResolvedValue(null);
    storeSession();
    render(<AppRoot />);
    await waitFor(() => expect(usePanelStore.getState().agentTabs).toEqual([LOCAL]));
    expect(connectOrUpdate).not.toHaveBeenCalled();
    expect(readDaemonConfig().url).toBe(DAEMON_CONFIG_DEFAULTS.url);
  });

  it("a daemon that ended as it started is said in the local agent's chat, with how to try again", async () => {
    vi.stubGlobal("__ZUDODURE__", { invoke: vi.fn(async () => null) });
    const reason = "the agent's daemon stopped (exit code 1); the last lines of its error output:\nError: boom";
    vi.mocked(startAgentDaemonOrThrow).mockRejectedValue(reason);
    storeSession();
    render(<AppRoot />);
    await waitFor(() => expect(usePanelStore.getState().agentTabs).toEqual([LOCAL]));
    expect(getRuntime(LOCAL.id).messages.map((m) => [m.role, m.parts])).toEqual([
      ["system", [{ type: "text", content: `${START_FAILED_PREFIX}${reason}\n${START_AGAIN_HINT}` }]],
    ]);
    expect(connectOrUpdate).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it("a page loaded again after its process ended says so in the local agent's chat, once", async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, LOCAL.id);
    sessionStorage.setItem(
      HELD_CHATS_KEY,
      JSON.stringify({ named: [{ label: "Local agent", answering: true }], more: 0 }),
    );
    window.history.replaceState(null, "", "/?page=secrets&restarted=crashed");
    storeSession();
    const { unmount } = render(<AppRoot />);
    await waitFor(() => expect(usePanelStore.getState().agentTabs).toEqual([LOCAL]));
    const note = `${PAGE_CRASHED} Lost with it: the conversation with Local agent, and the answer it was writing.`;
    expect(getRuntime(LOCAL.id).messages.map((m) => m.parts)).toEqual([[{ type: "text", content: note }]]);
    expect(window.location.search).toBe("?page=secrets");
    unmount();
    render(<AppRoot />);
    await act(async () => {});
    expect(getRuntime(LOCAL.id).messages).toHaveLength(1);
  });

  it("stops when no local agent could be found or made", async () => {
    ensureLocalAgent.mockImplementation(async () => null);
    storeSession();
    render(<AppRoot />);
    await waitFor(() => expect(ensureLocalAgent).toHaveBeenCalled());
    await act(async () => {});
    expect(startAgentDaemonOrThrow).not.toHaveBeenCalled();
    expect(usePanelStore.getState().agentTabs).toEqual([]);
  });

  it("sign-out clears the session and models; signing in again runs the sequence once more", async () => {
    storeSession();
    render(<AppRoot />);
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    fireEvent.click(screen.getByText("Sign out"));
    expect(screen.getByText("fake sign-in")).toBeInTheDocument();
    expect(resetModels).toHaveBeenCalled();
    expect(localStorage.getItem(GW_JWT_KEY)).toBeNull();
    expect(readDaemonConfig().gatewayJwt).toBeUndefined();
    expect(usePanelStore.getState().agentTabs).toEqual([LOCAL]);
    fireEvent.click(screen.getByText("fake sign-in"));
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(2));
    expect(fetchModels).toHaveBeenCalledTimes(2);
  });

  it("starts the background work once per sign-in and stops it at sign-out and when the root goes", async () => {
    vi.mocked(startBackgroundWork).mockClear();
    vi.mocked(stopBackgroundWork).mockClear();
    storeSession();
    const { unmount } = render(<AppRoot />);
    expect(startBackgroundWork).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    fireEvent.click(screen.getByText("Sign out"));
    expect(stopBackgroundWork).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText("fake sign-in"));
    expect(startBackgroundWork).toHaveBeenCalledTimes(2);
    expect(stopBackgroundWork).toHaveBeenCalledTimes(1);
    unmount();
    expect(stopBackgroundWork).toHaveBeenCalledTimes(2);
  });

  it("signing in from the sign-in screen shows the dashboard and runs the sequence", async () => {
    render(<AppRoot />);
    fireEvent.click(screen.getByText("fake sign-in"));
    expect(screen.getByTestId("sidebar")).toBeInTheDocument();
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(1));
  });
});

describe("chats and accounts", () => {
  function signOut() {
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    fireEvent.click(screen.getByText("Sign out"));
  }

  function chatAgain(agentId: string, text: string) {
    chatSeed.addUserMessage(agentId, `m-${text}`, text);
    chatSeed.set(agentId, { sessionId: `session-${text}` });
  }

  it("another account that signs in finds every chat empty, in a new conversation; the same one finds its own", async () => {
    storeSession({ token: tokenFor("user-a") });
    render(<AppRoot />);
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(1));
    chatAgain(LOCAL.id, "private to a");
    chatAgain("remote-1", "also a's");
    chatSeed.set(LOCAL.id, { status: "connected" });

    signOut();
    storeSession({ token: tokenFor("user-b") });
    fireEvent.click(screen.getByText("fake sign-in"));
    for (const agentId of [LOCAL.id, "remote-1"]) {
      expect(getRuntime(agentId).messages).toEqual([]);
      expect(getRuntime(agentId).sessionId).not.toMatch(/^session-/);
    }
    // The connection itself is the same: only the conversation starts over.
    expect(getRuntime(LOCAL.id).status).toBe("connected");

    chatAgain(LOCAL.id, "b's own");
    signOut();
    storeSession({ token: tokenFor("user-b") });
    fireEvent.click(screen.getByText("fake sign-in"));
    expect(getRuntime(LOCAL.id).messages.map((m) => m.id)).toEqual(["m-b's own"]);
    expect(getRuntime(LOCAL.id).sessionId).toBe("session-b's own");
  });
});

describe("a sign-in as another account while signed in (Settings' re-login)", () => {
  const OTHER_LOCAL: Agent = { ...LOCAL, id: "local-b", label: "B's laptop" };
  const SHARED: Agent = { ...LOCAL, id: "remote-shared", type: "remote", label: "Shared" };

  /** Signed in as a, with a chat and three tabs; then b signs in without leaving the dashboard. */
  async function reloginAsB() {
    storeSession({ token: tokenFor("user-a") });
    noteSessionAccount();
    render(<AppRoot />);
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(1));
    chatSeed.addUserMessage(LOCAL.id, "m-a", "a's secret");
    chatSeed.set(LOCAL.id, { sessionId: "session-a" });
    act(() => {
      usePanelStore.getState().openAgentTab(SHARED);
      usePanelStore.getState().openAgentTab({ ...LOCAL, id: "remote-a-only", type: "remote" });
    });
    vi.mocked(startBackgroundWork).mockClear();
    vi.mocked(stopBackgroundWork).mockClear();
    ensureLocalAgent.mockImplementation(async () => {
      localStorage.setItem(LOCAL_AGENT_ID_KEY, OTHER_LOCAL.id);
      useAgentsStore.setState({ agents: [OTHER_LOCAL, SHARED] });
      return [OTHER_LOCAL, SHARED];
    });
    storeSession({ token: tokenFor("user-b") });
    act(() => noteSessionAccount());
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(2));
  }

  it("shows none of the first account's chats and continues none of its conversations", async () => {
    await reloginAsB();
    expect(getRuntime(LOCAL.id).messages).toEqual([]);
    expect(getRuntime(LOCAL.id).sessionId).not.toBe("session-a");
  });

  it("closes the tabs of agents the new account does not list, opens its own local agent's", async () => {
    await reloginAsB();
    expect(usePanelStore.getState().agentTabs.map((t) => t.id)).toEqual([SHARED.id, OTHER_LOCAL.id]);
    expect(usePanelStore.getState().activeTab).toBe(OTHER_LOCAL.id);
    expect(connectOrUpdate).toHaveBeenLastCalledWith(OTHER_LOCAL.id, { url: "ws://127.0.0.1:9100/ws", token: "tok" });
  });

  it("starts the background work afresh for the new account", async () => {
    await reloginAsB();
    expect(stopBackgroundWork).toHaveBeenCalledTimes(1);
    expect(startBackgroundWork).toHaveBeenCalledTimes(1);
  });

  it("a re-login as the same account changes nothing", async () => {
    storeSession({ token: tokenFor("user-a") });
    // As at a start signed in: the account is read from the stored token.
    noteSessionAccount();
    render(<AppRoot />);
    await waitFor(() => expect(connectOrUpdate).toHaveBeenCalledTimes(1));
    chatSeed.addUserMessage(LOCAL.id, "m-a", "kept");
    storeSession({ token: tokenFor("user-a") });
    act(() => noteSessionAccount());
    await act(async () => {});
    expect(connectOrUpdate).toHaveBeenCalledTimes(1);
    expect(getRuntime(LOCAL.id).messages).toHaveLength(1);
    expect(usePanelStore.getState().agentTabs).toEqual([LOCAL]);
  });
});

describe("failures stay in their area", () => {
  it("a chat panel that fails to draw shows what failed; the rail and the page go on working", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    chat.broken = true;
    storeSession();
    render(<AppRoot />);
    expect(screen.getByRole("alert")).toHaveTextContent("Chat could not be shown.");
    expect(track).toHaveBeenCalledWith("ui.error", expect.objectContaining({ area: "Chat" }));
    fireEvent.click(screen.getByRole("button", { name: "Tasks" }));
    expect(screen.getByTestId("page-cron")).toBeInTheDocument();

    chat.broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(screen.getByText("close chat")).toBeInTheDocument();
    vi.mocked(console.error).mockRestore();
  });
});

describe("navigation", () => {
  it("tracks every choice, the same page again included, and drops the old page", () => {
    storeSession();
    render(<AppRoot />);
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    fireEvent.click(screen.getByText("Usage & credits"));
    expect(screen.getByTestId("page-gateway-stats")).toBeInTheDocument();
    fireEvent.click(screen.getByTitle("Files"));
    fireEvent.click(screen.getByTitle("Files"));
    expect(vi.mocked(trackPageView).mock.calls).toEqual([["gateway-stats"], ["files"], ["files"]]);
    expect(screen.queryByTestId("page-gateway-stats")).not.toBeInTheDocument();
  });
});

describe("chat column", () => {
  const columnWidth = () => parseFloat(screen.getByTestId("chat-column").style.width);

  function drag(fromX: number, toX: number) {
    const handle = screen.getByTitle(RESIZE_TIP);
    fireEvent.mouseDown(handle, { clientX: fromX });
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.mouseMove(document, { clientX: toX });
    fireEvent.mouseUp(document);
    expect(document.body.style.cursor).toBe("");
    expect(document.body.style.userSelect).toBe("");
  }

  it.each([
    [300, 200, 700],
    [300, 2000, 280],
    [300, -5000, 810],
  ])("starts at two thirds of the window; dragging from %i to %i gives %i", (from, to, width) => {
    storeSession();
    render(<AppRoot />);
    expect(columnWidth()).toBe(600);
    drag(from, to);
    expect(columnWidth()).toBe(width);
  });

  it("moves after the button is released change nothing", () => {
    storeSession();
    render(<AppRoot />);
    drag(300, 200);
    fireEvent.mouseMove(document, { clientX: 0 });
    expect(columnWidth()).toBe(700);
  });

  it("closing the panel shows the Open chat button, which brings it back", () => {
    storeSession();
    render(<AppRoot />);
    fireEvent.click(screen.getByText("close chat"));
    expect(screen.queryByTestId("chat-column")).not.toBeInTheDocument();
    fireEvent.click(screen.getByTitle(OPEN_CHAT_TIP));
    expect(screen.getByTestId("chat-column")).toBeInTheDocument();
  });
});

describe("start-up: theme, update check, pairing", () => {
  it("applies the theme at once and checks for an update silently 3 s later", async () => {
    vi.useFakeTimers();
    document.documentElement.className = "";
    useThemeStore.setState({ mode: "dark", theme: "dark" });
    const checkForUpdate = vi.fn(async () => {});
    useUpdateStore.setState({ checkForUpdate });
    render(<AppRoot />);
    expect(document.documentElement).toHaveClass("dark");
    await act(async () => vi.advanceTimersByTime(UPDATE_CHECK_DELAY_MS - 1));
    expect(checkForUpdate).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(checkForUpdate).toHaveBeenCalledWith({ silent: true });
  });

  it("a root that goes before 3 s checks nothing", async () => {
    vi.useFakeTimers();
    const checkForUpdate = vi.fn(async () => {});
    useUpdateStore.setState({ checkForUpdate });
    const { unmount } = render(<AppRoot />);
    unmount();
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(checkForUpdate).not.toHaveBeenCalled();
  });

  it("shows the update banner signed out too, and the pairing question only while signed in", () => {
    useUpdateStore.setState({ phase: "available", newVersion: "0.3.0" });
    usePairingStore.setState({ pending: { pairingId: "p1", respond: () => {} } });
    render(<AppRoot />);
    expect(screen.getByTestId("update-banner")).toBeInTheDocument();
    expect(screen.queryByText("Allow Chrome extension?")).toBeNull();
    fireEvent.click(screen.getByText("fake sign-in"));
    expect(screen.getByText("Allow Chrome extension?")).toBeInTheDocument();
    useUpdateStore.setState({ phase: "idle", newVersion: null });
    act(() => usePairingStore.setState({ pending: null }));
  });
});
