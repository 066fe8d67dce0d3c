import { beforeEach, describe, expect, it } from "vitest";
import type { Agent } from "../../lib/api/types";
import { MAIN_TAB, shownTab, usePanelStore } from "./panelStore";

const agent = (id: string, label = `Agent ${id}`): Agent => ({
  id,
  type: "local",
  label,
  running: false,
  task_count: 0,
  role_name: null,
});

beforeEach(() => usePanelStore.setState({ panelOpen: true, activeTab: MAIN_TAB, agentTabs: [] }));

describe("PanelStore", () => {
  it("starts open with no tabs on the main tab", () => {
    const s = usePanelStore.getState();
    expect([s.panelOpen, s.activeTab, s.agentTabs]).toEqual([true, "main", []]);
  });

  it("opening an agent selects its tab and opens the panel", () => {
    usePanelStore.getState().setPanelOpen(false);
    usePanelStore.getState().openAgentTab(agent("a"));
    const s = usePanelStore.getState();
    expect(s.panelOpen).toBe(true);
    expect(s.activeTab).toBe("a");
    expect(s.agentTabs.map((t) => t.id)).toEqual(["a"]);
  });

  it("opening an agent again adds no tab and keeps the first label", () => {
    const { openAgentTab, setActiveTab } = usePanelStore.getState();
    openAgentTab(agent("a", "First"));
    openAgentTab(agent("b"));
    setActiveTab("b");
    openAgentTab(agent("a", "Renamed"));
    const s = usePanelStore.getState();
    expect(s.agentTabs.map((t) => t.label)).toEqual(["First", "Agent b"]);
    expect(s.activeTab).toBe("a");
  });

  it("closing the shown tab falls back to main and shows the first remaining tab", () => {
    const { openAgentTab, closeAgentTab } = usePanelStore.getState();
    openAgentTab(agent("a"));
    openAgentTab(agent("b"));
    closeAgentTab("b");
    const s = usePanelStore.getState();
    expect(s.activeTab).toBe(MAIN_TAB);
    expect(shownTab(s.agentTabs, s.activeTab)?.id).toBe("a");
  });

  it("closing a tab that is not shown leaves the shown tab", () => {
    const { openAgentTab, closeAgentTab } = usePanelStore.getState();
    openAgentTab(agent("a"));
    openAgentTab(agent("b"));
    closeAgentTab("a");
    const s = usePanelStore.getState();
    expect(s.activeTab).toBe("b");
    expect(s.agentTabs.map((t) => t.id)).toEqual(["b"]);
  });

  it("shows no tab when there are none", () => {
    expect(shownTab([], MAIN_TAB)).toBeUndefined();
  });
});
