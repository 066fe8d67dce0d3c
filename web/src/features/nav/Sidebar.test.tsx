import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { GW_JWT_EXPIRY_KEY, GW_JWT_KEY, LOCAL_AGENT_ID_KEY } from "../../lib/settings/keys";
import { useThemeStore } from "../../lib/theme/themeStore";
import { useUpdateStore } from "../../lib/update/updateStore";
import { Sidebar } from "./Sidebar";
import { NAV_ITEMS, type PageId } from "./navItems";
import { chatSeed } from "../../lib/agents/runtime.testkit";

function signIn(expiresInMs = 3_600_000) {
  localStorage.setItem(GW_JWT_KEY, "jwt");
  localStorage.setItem(GW_JWT_EXPIRY_KEY, new Date(Date.now() + expiresInMs).toISOString());
}

function renderRail(activePage: PageId = "overview") {
  const onNavigate = vi.fn();
  const onSignOut = vi.fn();
  const view = render(<Sidebar activePage={activePage} onNavigate={onNavigate} onSignOut={onSignOut} />);
  return { onNavigate, onSignOut, ...view };
}

beforeEach(() => {
  localStorage.clear();
  useAgentRuntimeStore.setState({ runtimes: {} });
});
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).__ZUDODURE__;
});

describe("rail entries", () => {
  it("lists the pages in order and marks the current one", () => {
    renderRail("memory");
    const labels = NAV_ITEMS.map((i) => i.label);
    expect(labels).toEqual([
      "Overview",
      "Channels",
      "Memory",
      "Files",
      "Tools",
      "Tasks",
      "Market",
      "Secrets",
      "Quests",
    ]);
    expect(screen.getByTitle("Memory")).toHaveAttribute("aria-current", "page");
    expect(screen.getByTitle("Files")).not.toHaveAttribute("aria-current");
  });

  it("navigates by page id", () => {
    const { onNavigate } = renderRail();
    fireEvent.click(screen.getByTitle("Tasks"));
    fireEvent.click(screen.getByTitle("Market"));
    expect(onNavigate.mock.calls).toEqual([["cron"], ["services"]]);
  });
});

describe("daemon status dot", () => {
  it("reads disconnected without a stored local agent", () => {
    renderRail();
    expect(screen.getByTestId("daemon-dot")).toHaveAttribute("title", "Daemon: disconnected");
    expect(screen.getByTestId("daemon-dot")).toHaveClass("bg-fg-faint");
  });

  it.each([
    ["connected", "bg-success-strong"],
    ["connecting", "bg-warn-strong"],
    ["error", "bg-danger-strong"],
    ["disconnected", "bg-fg-faint"],
  ] as const)("shows %s as %s", (status, cls) => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "local-1");
    renderRail();
    act(() => chatSeed.set("local-1", { status: status }));
    expect(screen.getByTestId("daemon-dot")).toHaveClass(cls);
    expect(screen.getByTestId("daemon-dot")).toHaveAttribute("title", `Daemon: ${status}`);
  });
});

describe("Account menu", () => {
  it("signed in: green mark, usage entry, Sign out, version", async () => {
    signIn();
    (globalThis as Record<string, unknown>).__ZUDODURE__ = { invoke: vi.fn(async () => "0.2.13") };
    const { onNavigate, onSignOut } = renderRail();
    expect(screen.getByTestId("account-mark")).toHaveClass("bg-success-strong");
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    expect(screen.getByText("● Signed in")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText("v0.2.13")).toBeInTheDocument());
    fireEvent.click(screen.getByText("Usage & credits"));
    expect(onNavigate).toHaveBeenCalledWith("gateway-stats");
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    fireEvent.click(screen.getByText("Sign out"));
    expect(onSignOut).toHaveBeenCalled();
  });

  it("after the session lapsed: faint mark, Sign in and no usage entry", () => {
    signIn(30_000); // inside the one-minute margin: already lapsed
    const { onSignOut } = renderRail();
    expect(screen.getByTestId("account-mark")).toHaveClass("bg-fg-faint");
    fireEvent.click(screen.getByTitle("Not signed in — click to sign in"));
    expect(screen.getByText("○ Not signed in")).toBeInTheDocument();
    expect(screen.queryByText("Usage & credits")).not.toBeInTheDocument();
    fireEvent.click(screen.getByText("Sign in"));
    expect(onSignOut).toHaveBeenCalled();
  });

  it("counts as current on the usage page and colours its entry", () => {
    signIn();
    renderRail("gateway-stats");
    const account = screen.getByTitle("Account — usage, credits and sign-out");
    expect(account).toHaveAttribute("aria-current", "page");
    fireEvent.click(account);
    expect(screen.getByText("Usage & credits")).toHaveClass("text-accent");
  });

  it("closes on a press outside and stays open on a press inside", () => {
    signIn();
    renderRail();
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    fireEvent.mouseDown(screen.getByText("● Signed in"));
    expect(screen.getByRole("menu")).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByTitle("Overview"));
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
  });

  it("the Account button toggles the menu", () => {
    renderRail();
    const account = screen.getByTitle("Not signed in — click to sign in");
    fireEvent.click(account);
    expect(screen.getByRole("menu")).toBeInTheDocument();
    fireEvent.click(account);
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
  });

  it("is worked with the keyboard: arrows move between its items, Escape closes it onto the Account button", async () => {
    signIn();
    useUpdateStore.setState({ phase: "idle", progress: 0, failure: null });
    useThemeStore.setState({ mode: "system", theme: "light" });
    renderRail();
    const account = screen.getByTitle("Account — usage, credits and sign-out");
    account.focus();
    fireEvent.click(account);
    const menu = screen.getByRole("menu");
    expect(screen.getByRole("menuitem", { name: "Usage & credits" })).toHaveFocus();
    const focusedName = () => document.activeElement?.textContent;
    const names: (string | null | undefined)[] = [];
    for (let i = 0; i < 6; i++) {
      fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
      names.push(focusedName());
    }
    expect(names).toEqual(["Auto", "Light", "Dark", "Sign out", "Check for updates", "Usage & credits"]);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(focusedName()).toBe("Check for updates");
    fireEvent.keyDown(document.activeElement!, { key: "Home" });
    expect(focusedName()).toBe("Usage & credits");
    fireEvent.keyDown(document.activeElement!, { key: "End" });
    expect(focusedName()).toBe("Check for updates");
    // Everything the menu holds that a screen reader lists is a menu item, a group of them or a separator.
    const roles = [...menu.querySelectorAll("[role]")].map((e) => e.getAttribute("role"));
    expect(new Set(roles)).toEqual(new Set(["menuitem", "group", "menuitemradio", "separator"]));

    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(account).toHaveFocus();
  });

  it("shows no version outside the shell", () => {
    renderRail();
    fireEvent.click(screen.getByTitle("Not signed in — click to sign in"));
    expect(screen.queryByText(/^v/)).not.toBeInTheDocument();
  });
});

describe("daemon status dot and a local agent stored later", () => {
  it("follows the agent whose id is stored after the rail was first shown", () => {
    renderRail();
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "late-1");
    act(() => chatSeed.set("late-1", { status: "connected" }));
    expect(screen.getByTestId("daemon-dot")).toHaveAttribute("title", "Daemon: connected");
  });
});

describe("Account menu: theme and updates", () => {
  function openMenu() {
    signIn();
    const view = renderRail();
    fireEvent.click(screen.getByTitle("Account — usage, credits and sign-out"));
    return view;
  }

  it("the theme switch marks the mode and sets it; the menu stays open", () => {
    useThemeStore.setState({ mode: "system", theme: "light" });
    openMenu();
    expect(screen.getByRole("menuitemradio", { name: "Auto" })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByTitle("Always dark")).toHaveTextContent("Dark");
    fireEvent.mouseDown(screen.getByRole("menuitemradio", { name: "Dark" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Dark" }));
    expect(useThemeStore.getState().mode).toBe("dark");
    expect(document.documentElement).toHaveClass("dark");
    expect(screen.getByRole("menuitemradio", { name: "Dark" })).toHaveAttribute("aria-checked", "true");
    expect(screen.getByRole("menu")).toBeInTheDocument();
  });

  it("a choice the storage refuses leaves the theme and the switch as they were", () => {
    useThemeStore.setState({ mode: "light", theme: "light" });
    openMenu();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Dark" }));
    vi.mocked(Storage.prototype.setItem).mockRestore();
    expect(useThemeStore.getState().mode).toBe("light");
    expect(screen.getByRole("menuitemradio", { name: "Light" })).toHaveAttribute("aria-checked", "true");
  });

  it.each([
    ["idle", 0, null, false],
    ["checking", 0, "Checking…", true],
    ["uptodate", 0, "Up to date", false],
    ["available", 0, "Update available", false],
    ["downloading", 42, "Downloading… 42%", true],
    ["ready", 100, "Restarting…", false],
    ["error", 0, "Check failed", false],
  ] as const)("phase %s (%i %%) reads %j, check disabled: %s", (phase, progress, label, disabled) => {
    useUpdateStore.setState({ phase, progress, failure: null, checkFailure: null });
    openMenu();
    const check = screen.getByRole("menuitem", { name: "Check for updates" });
    expect((check as HTMLButtonElement).disabled).toBe(disabled);
    if (label === null) expect(screen.queryByTestId("update-phase")).toBeNull();
    else expect(screen.getByTestId("update-phase")).toHaveTextContent(label);
  });

  it("a failed check says why under its row; the reason describes the check", () => {
    useUpdateStore.setState({ phase: "error", progress: 0, failure: null, checkFailure: "cannot download x: 404" });
    openMenu();
    expect(screen.getByTestId("update-phase")).toHaveTextContent("Check failed");
    expect(screen.getByTestId("update-failure")).toHaveTextContent("cannot download x: 404");
    const check = screen.getByRole("menuitem", { name: "Check for updates" });
    expect(check).toHaveAccessibleDescription("Check failed cannot download x: 404");
  });

  it("Check for updates asks the shell, not silently, and keeps the menu open", async () => {
    useUpdateStore.setState({ phase: "idle", progress: 0, failure: null });
    const invoke = vi.fn(async () => null);
    (globalThis as Record<string, unknown>).__ZUDODURE__ = { invoke };
    openMenu();
    fireEvent.click(screen.getByRole("menuitem", { name: "Check for updates" }));
    await waitFor(() => expect(screen.getByTestId("update-phase")).toHaveTextContent("Up to date"));
    expect(invoke).toHaveBeenCalledWith("plugin:updater|check", undefined);
    expect(screen.getByRole("menu")).toBeInTheDocument();
  });
});
