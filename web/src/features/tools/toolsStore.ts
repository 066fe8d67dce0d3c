import { create } from "zustand";
import type { DaemonToolInfo } from "../../lib/daemon/records";
import { toolGroupKey } from "./toolGroups";

/** Where reading the daemon's shell policy stands: asked, answered, or failed (the user may retry). */
export type PolicyReading = "reading" | "read" | "unreadable";

export interface ToolsPageState {
  /** In the daemon's order. */
  tools: DaemonToolInfo[];
  loading: boolean;
  loadError: string | null;
  search: string;
  /** Group keys to show; empty shows every group. */
  filter: ReadonlySet<string>;
  collapsed: ReadonlySet<string>;
  /** Set once a non-empty list first arrived: from then on the user's expand/collapse choices are kept. */
  collapseInitialised: boolean;
  selected: DaemonToolInfo | null;
  /** As the daemon holds it, possibly a value the page does not know; null until read. */
  policy: string | null;
  policyReading: PolicyReading;
  policyUpdating: boolean;
  nodeMissing: boolean;
}

function initialState(): ToolsPageState {
  return {
    tools: [],
    loading: true,
    loadError: null,
    search: "",
    filter: new Set(),
    collapsed: new Set(),
    collapseInitialised: false,
    selected: null,
    policy: null,
    policyReading: "reading",
    policyUpdating: false,
    nodeMissing: false,
  };
}

/** The page's state for one visit: the page starts it afresh each time it is shown. */
export const useToolsPageStore = create<ToolsPageState>()(initialState);

const set = useToolsPageStore.setState;

export function resetToolsPage(): void {
  set(initialState(), true);
}

export function setSearch(search: string): void {
  set({ search });
}

function toggled(keys: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(keys);
  if (!next.delete(key)) next.add(key);
  return next;
}

export function toggleFilter(key: string): void {
  set((s) => ({ filter: toggled(s.filter, key) }));
}

export function clearFilter(): void {
  set({ filter: new Set() });
}

export function toggleCollapsed(key: string): void {
  set((s) => ({ collapsed: toggled(s.collapsed, key) }));
}

/** Selecting the selected tool again clears the selection; tools are told apart by name. */
export function selectTool(tool: DaemonToolInfo): void {
  set((s) => ({ selected: s.selected?.name === tool.name ? null : tool }));
}

export function clearSelection(): void {
  set({ selected: null });
}

/** A new list replaces the old; the first non-empty one starts with every group collapsed. */
export function toolListFields(tools: DaemonToolInfo[]): Partial<ToolsPageState> {
  return useToolsPageStore.getState().collapseInitialised || tools.length === 0
    ? { tools }
    : { tools, collapsed: new Set(tools.map(toolGroupKey)), collapseInitialised: true };
}
