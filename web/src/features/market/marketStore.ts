import { create } from "zustand";
import type { CatalogItem, InstalledService, SkillManifestEntry } from "../../lib/api/types";
import type { DaemonMcpState, DaemonRoleState, MarketDaemonState } from "../../lib/daemon/records";
import { withMarker } from "./busySet";

// The Market page's state. It lives as long as the page: every visit starts from `initialMarketState`.

export type MarketTab = "skills" | "services" | "connectors" | "roles" | "my-skills";
export type CatalogTab = "skills" | "services" | "roles";
export type Scope = "all" | "local" | "remote";

const CATALOG_TABS: readonly CatalogTab[] = ["skills", "services", "roles"];
export const isCatalogTab = (tab: MarketTab): tab is CatalogTab => (CATALOG_TABS as readonly string[]).includes(tab);

/** A list with its own loading flag and error, so a late answer for one tab never shows on another. */
export interface Loadable<T> {
  items: T[];
  loading: boolean;
  error: string | null;
}

export interface MarketState {
  tab: MarketTab;
  search: string;
  scope: Scope;
  tag: string | null;
  /** The item in the MCPs tab's detail panel; it stays while the item is filtered out. */
  selected: CatalogItem | null;
  catalog: Record<CatalogTab, Loadable<CatalogItem>>;
  library: Loadable<SkillManifestEntry>;
  daemon: MarketDaemonState;
  installedRemote: InstalledService[];
  /** Ids of the items whose local install runs; one marker per item. */
  installing: ReadonlySet<string>;
  /** Ids of the items whose remote enable or disable runs. */
  remoteBusy: ReadonlySet<string>;
}

const emptyList = <T>(): Loadable<T> => ({ items: [], loading: false, error: null });

export function initialMarketState(): MarketState {
  return {
    tab: "services",
    search: "",
    scope: "all",
    tag: null,
    selected: null,
    catalog: { skills: emptyList(), services: emptyList(), roles: emptyList() },
    library: emptyList(),
    daemon: { mcps: [], roles: [], skills: new Set() },
    installedRemote: [],
    installing: new Set(),
    remoteBusy: new Set(),
  };
}

export const useMarketStore = create<MarketState>()(() => initialMarketState());

const set = useMarketStore.setState;

/** Typing in the search box closes the detail panel. */
export function setSearch(search: string): void {
  set({ search, selected: null });
}

export function setScope(scope: Scope): void {
  set({ scope });
}

/** A click on the chosen tag clears the choice; `null` ("All") clears it too. */
export function chooseTag(tag: string | null): void {
  set((s) => ({ tag: tag === null || s.tag === tag ? null : tag }));
}

/** A click on the selected card closes the panel. */
export function toggleSelected(item: CatalogItem): void {
  set((s) => ({ selected: s.selected?.id === item.id ? null : item }));
}

export function closeSelected(): void {
  set({ selected: null });
}

export function patchCatalog(tab: CatalogTab, patch: Partial<Loadable<CatalogItem>>): void {
  set((s) => ({ catalog: { ...s.catalog, [tab]: { ...s.catalog[tab], ...patch } } }));
}

export function patchLibrary(patch: Partial<Loadable<SkillManifestEntry>>): void {
  set((s) => ({ library: { ...s.library, ...patch } }));
}

export function markBusy(key: "installing" | "remoteBusy", id: string, busy: boolean): void {
  set((s) => ({ [key]: withMarker(s[key], id, busy) }));
}

// ---- lookups ------------------------------------------------------------------------------------------

export const mcpStateOf = (s: MarketState, name: string): DaemonMcpState | undefined =>
  s.daemon.mcps.find((m) => m.name === name);

export const roleStateOf = (s: MarketState, name: string): DaemonRoleState | undefined =>
  s.daemon.roles.find((r) => r.name === name);

export const remoteStateOf = (s: MarketState, itemId: string): InstalledService | undefined =>
  s.installedRemote.find((i) => i.catalog_item_id === itemId);

const isRemote = (item: CatalogItem): boolean => item.service_scope === "remote";

/**
 * Installed: a remote service once the account lists it, a local service once the daemon lists its MCP
 * server, a role once the daemon lists it, a skill once the workspace holds it.
 */
export function isInstalled(s: MarketState, item: CatalogItem): boolean {
  if (item.type === "service") {
    return isRemote(item) ? remoteStateOf(s, item.id) !== undefined : mcpStateOf(s, item.name) !== undefined;
  }
  if (item.type === "role") return roleStateOf(s, item.name) !== undefined;
  return s.daemon.skills.has(item.name);
}
