import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Budget } from "../../lib/api/types";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { ChatPanel, NO_AGENT_HINT, NO_AGENT_TITLE } from "./ChatPanel";
import { CREDITS_EXHAUSTED } from "./CreditsStrip";
import { BUDGET_REFRESH_MS } from "./budget";
import { MAIN_TAB, usePanelStore } from "../../lib/agents/panelStore";
import { localAgent, resetChatStores, setRuntime } from "./chat.testkit";

vi.mock("../../lib/api/usage", () => ({ usageApi: { getMyBudget: vi.fn() } }));
import { usageApi } from "../../lib/api/usage";
import { chatSeed } from "../../lib/agents/runtime.testkit";

const budget = (patch: Partial<Budget> = {}): Budget => ({
  plan_name: "Team",
  credits_limit: 1000,
  monthly_credits_used: 250.4,
  monthly_credits_remaining: 750,
  credits_exhausted: false,
  ...patch,
});

beforeEach(() => {
  resetChatStores();
  usePanelStore.setState({ panelOpen: true, activeTab: MAIN_TAB, agentTabs: [] });
  vi.mocked(usageApi.getMyBudget).mockReset().mockRejectedValue(new Error("offline"));
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => vi.useRealTimers());

const closeButtons = () => screen.getAllByRole("button", { name: "Close tab" });

const renderPanel = (onClose = vi.fn()) => render(<ChatPanel onClose={onClose} onSignOut={vi.fn()} />);

describe("ChatPanel without tabs", () => {
  it("shows the product title, no state, no Clear chat and the empty state", () => {
    renderPanel();
    expect(screen.getByTestId("chat-title")).toHaveTextContent("Zideve AI");
    expect(screen.queryByTestId("chat-status")).not.toBeInTheDocument();
    expect(screen.queryByTitle("Clear chat")).not.toBeInTheDocument();
    expect(screen.getByText(NO_AGENT_TITLE)).toBeInTheDocument();
    expect(screen.getByText(NO_AGENT_HINT)).toBeInTheDocument();
    expect(screen.queryByRole("tablist")).not.toBeInTheDocument();
  });

  it("Close panel calls onClose", () => {
    const onClose = vi.fn();
    renderPanel(onClose);
    fireEvent.click(screen.getByTitle("Close panel"));
    expect(onClose).toHaveBeenCalled();
  });
});

describe("ChatPanel tabs", () => {
  beforeEach(() => {
    const { openAgentTab } = usePanelStore.getState();
    openAgentTab(localAgent("a", "Exactly18Character"));
    openAgentTab(localAgent("b", "Nineteen characters"));
  });

  it("labels tabs, cutting labels over 18 characters, with the full label as tooltip", () => {
    renderPanel();
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.textContent)).toEqual(["●Exactly18Character", "●Nineteen character…"]);
    expect(tabs[1]).toHaveAttribute("title", "Nineteen characters");
    expect(tabs[1]).toHaveAttribute("aria-selected", "true");
  });

  it("shows the shown tab's state in the header and in its dot", () => {
    setRuntime({ status: "connected" }, "b");
    setRuntime({ status: "error" }, "a");
    renderPanel();
    expect(screen.getByTestId("chat-status")).toHaveTextContent("● connected");
    expect(screen.getByTestId("chat-status")).toHaveClass("text-success");
    expect(within(screen.getAllByRole("tab")[0]).getByText("●")).toHaveClass("text-danger");
    act(() => chatSeed.set("b", { status: "connecting" }));
    expect(screen.getByTestId("chat-status")).toHaveClass("text-warn");
  });

  it("a click selects a tab; × closes it without selecting it", () => {
    renderPanel();
    fireEvent.click(screen.getAllByRole("tab")[0]);
    expect(usePanelStore.getState().activeTab).toBe("a");
    fireEvent.click(closeButtons()[1]);
    expect(usePanelStore.getState().activeTab).toBe("a");
    expect(screen.getAllByRole("tab")).toHaveLength(1);
  });

  it("closing the shown tab shows the first remaining one", () => {
    renderPanel();
    fireEvent.click(closeButtons()[1]);
    expect(usePanelStore.getState().activeTab).toBe(MAIN_TAB);
    expect(screen.getByTestId("chat-title")).toHaveTextContent("Exactly18Character");
  });

  it("is a tab list for the keyboard: the arrows, Home and End choose a tab, and Tab reaches its close button", async () => {
    usePanelStore.getState().openAgentTab(localAgent("c", "Third"));
    const user = userEvent.setup();
    renderPanel();
    const tabs = () => screen.getAllByRole("tab");
    // Only the shown tab is in the Tab order; its close button comes right after it.
    expect(tabs().map((t) => t.tabIndex)).toEqual([-1, -1, 0]);
    expect(closeButtons().map((b) => b.tabIndex)).toEqual([-1, -1, 0]);
    expect(within(screen.getByRole("tablist")).queryByRole("button")).toBeNull();

    tabs()[2].focus();
    const steps: [string, string][] = [
      ["{ArrowRight}", "a"],
      ["{ArrowRight}", "b"],
      ["{ArrowLeft}", "a"],
      ["{ArrowLeft}", "c"],
      ["{Home}", "a"],
      ["{End}", "c"],
    ];
    for (const [key, shown] of steps) {
      await user.keyboard(key);
      expect(usePanelStore.getState().activeTab).toBe(shown);
      expect(tabs().find((t) => t.getAttribute("aria-selected") === "true")).toHaveFocus();
    }
    expect(screen.getByRole("tabpanel")).toHaveAccessibleName("Third");

    await user.tab();
    expect(closeButtons()[2]).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(usePanelStore.getState().agentTabs.map((t) => t.id)).toEqual(["a", "b"]);
    // The focus goes on to the tab shown now, not to the page.
    expect(tabs()[0]).toHaveFocus();
    expect(tabs()[0]).toHaveAttribute("aria-selected", "true");
  });

  it("changing tabs rebuilds the chat views for the other agent", () => {
    chatSeed.addUserMessage("a", "u", "message of a");
    renderPanel();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "draft for b" } });
    act(() => usePanelStore.getState().setActiveTab("a"));
    expect(screen.getByText("message of a")).toBeInTheDocument();
    expect(screen.getByRole("textbox")).toHaveValue("");
  });

  it("Clear chat empties the shown agent's messages only", () => {
    chatSeed.addUserMessage("a", "u1", "keep me");
    chatSeed.addUserMessage("b", "u2", "clear me");
    renderPanel();
    fireEvent.click(screen.getByTitle("Clear chat"));
    expect(useAgentRuntimeStore.getState().runtimes.b.messages).toEqual([]);
    expect(useAgentRuntimeStore.getState().runtimes.a.messages).toHaveLength(1);
  });
});

describe("credits strip", () => {
  async function withBudget(b: Budget) {
    vi.mocked(usageApi.getMyBudget).mockResolvedValue(b);
    renderPanel();
    await act(async () => {});
  }

  it("shows nothing without a limit", async () => {
    await withBudget(budget({ credits_limit: null }));
    expect(screen.queryByTestId("credits-strip")).not.toBeInTheDocument();
    expect(screen.getByTestId("chat-panel")).toBeInTheDocument();
  });

  it("shows only the exhausted message when credits are exhausted", async () => {
    await withBudget(budget({ credits_exhausted: true }));
    expect(screen.getByTestId("credits-strip")).toHaveTextContent(CREDITS_EXHAUSTED);
    expect(screen.queryByTestId("credits-used")).not.toBeInTheDocument();
  });

  it.each([
    [250.4, 1000, "250", "text-fg", 25, "bg-accent"],
    [900, 1000, "900", "text-fg", 90, "bg-warn-strong"],
    [950, 1000, "950", "text-warn", 95, "bg-warn-strong"],
    [1500, 1000, "1,500", "text-warn", 100, "bg-warn-strong"],
    [5, 0, "5", "text-warn", 100, "bg-warn-strong"],
  ])("used %s of %s", async (used, limit, usedText, usedClass, width, barClass) => {
    await withBudget(budget({ monthly_credits_used: used, credits_limit: limit }));
    expect(screen.getByTestId("credits-used")).toHaveTextContent(usedText);
    expect(screen.getByTestId("credits-used")).toHaveClass(usedClass);
    expect(screen.getByTestId("credits-strip")).toHaveTextContent(` / ${limit.toLocaleString()} cr`);
    expect(screen.getByTestId("credits-bar")).toHaveClass(barClass);
    expect(parseFloat(screen.getByTestId("credits-bar").style.width)).toBe(width);
  });

  it("asks again every minute and keeps the last budget when a request fails", async () => {
    vi.useFakeTimers();
    vi.mocked(usageApi.getMyBudget).mockResolvedValueOnce(budget()).mockRejectedValueOnce(new Error("down"));
    const view = renderPanel();
    await act(async () => {});
    expect(usageApi.getMyBudget).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(BUDGET_REFRESH_MS));
    expect(usageApi.getMyBudget).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("credits-used")).toHaveTextContent("250");
    view.unmount();
    await act(async () => vi.advanceTimersByTime(BUDGET_REFRESH_MS * 3));
    expect(usageApi.getMyBudget).toHaveBeenCalledTimes(2);
  });
});
