import { create } from "zustand";
import type { Agent } from "../api/types";

// Which agents have a chat tab, which tab is shown and whether the panel is open. Lives as long as the
// page; every start begins with the panel open and no tabs. A tab's chat itself lives in the runtime store.

/** The default tab id; it names no agent. */
export const MAIN_TAB = "main";

export interface PanelState {
  panelOpen: boolean;
  activeTab: string;
  agentTabs: Agent[];
  setPanelOpen(open: boolean): void;
  setActiveTab(id: string): void;
  openAgentTab(agent: Agent): void;
  closeAgentTab(id: string): void;
}

export const usePanelStore = create<PanelState>()((set) => ({
  panelOpen: true,
  activeTab: MAIN_TAB,
  agentTabs: [],
  setPanelOpen: (open) => set({ panelOpen: open }),
  setActiveTab: (id) => set({ activeTab: id }),
  // A tab keeps the record it was first opened with, label included.
  openAgentTab: (agent) =>
    set((s) => ({
      panelOpen: true,
      activeTab: agent.id,
      agentTabs: s.agentTabs.some((t) => t.id === agent.id) ? s.agentTabs : [...s.agentTabs, agent],
    })),
  closeAgentTab: (id) =>
    set((s) => ({
      agentTabs: s.agentTabs.filter((t) => t.id !== id),
      activeTab: s.activeTab === id ? MAIN_TAB : s.activeTab,
    })),
}));

/** The tab shown: the active one, else the first tab, else none. */
export function shownTab(tabs: Agent[], activeTab: string): Agent | undefined {
  return tabs.find((t) => t.id === activeTab) ?? tabs[0];
}
