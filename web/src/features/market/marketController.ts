import { catalogApi } from "../../lib/api/catalog";
import { skillsApi } from "../../lib/api/skills";
import {
  installIntoWorkspace,
  loadRole,
  refreshMarketDaemonState,
  setMcpEnabled,
  unloadRole,
} from "../../lib/daemon/daemonHttp";
import { withMainDaemon } from "../../lib/daemon/mainDaemon";
import { DAEMON_INSTALL_MS, DAEMON_REQUEST_MS } from "../../lib/daemon/requestBound";
import { loadInto, pageVisits } from "../../lib/async/pageVisits";
import { showMessage } from "../../lib/dialogs/message";
import type { DaemonMcpState, DaemonRoleState } from "../../lib/daemon/records";
import { errorText } from "../../lib/format/errorText";
import { installRequestFor } from "./installRequest";
import {
  initialMarketState,
  isCatalogTab,
  markBusy,
  patchCatalog,
  patchLibrary,
  useMarketStore,
  type CatalogTab,
  type Loadable,
  type MarketTab,
} from "./marketStore";
import type { CatalogItem } from "../../lib/api/types";

// The Market page's work with the network: catalog and library loads, the daemon refresh every 10 s,
// installs, toggles and remote services. Daemon requests go to the daemon the main local agent's
// connection holds at that moment, each within its bound. `startMarket` and `stopMarket` bracket one visit of the page;
// an answer that arrives after the visit ended, or after a newer request of the same kind was sent,
// changes nothing.

export const DAEMON_REFRESH_MS = 10_000;
const NO_DOWNLOAD_URL = "This item has no download URL configured.";
const INSTALL_FAILED = "Install failed: ";
const ENABLE_FAILED = "Enable failed: ";
const DISABLE_FAILED = "Disable failed: ";

const visits = pageVisits();

const store = useMarketStore;

export function startMarket(): void {
  stopMarket();
  visits.start();
  store.setState(initialMarketState());
  visits.every(DAEMON_REFRESH_MS, () => void refreshDaemon());
  void loadCatalog("services");
  void refreshDaemon();
  void loadInstalledRemote();
}

/** The page goes: its timer stops and its state is dropped, so the next visit starts afresh. */
export function stopMarket(): void {
  if (!visits.showing()) return;
  visits.stop();
  store.setState(initialMarketState());
}

/** Choosing a tab closes the detail panel, clears the tag filter and loads the tab's list afresh. */
export function openTab(tab: MarketTab): void {
  if (store.getState().tab === tab) return;
  store.setState({ tab, selected: null, tag: null });
  reloadTab(tab);
}

/** Loads the tab's list again: the Reload of its failure. */
export function reloadTab(tab: MarketTab): void {
  if (isCatalogTab(tab)) void loadCatalog(tab);
  if (tab === "my-skills") void loadLibrary();
}

const CATALOG_LOADERS: Record<CatalogTab, () => Promise<CatalogItem[]>> = {
  skills: catalogApi.skills,
  services: catalogApi.services,
  roles: catalogApi.roles,
};

const LOADABLE_FLAGS = { loading: "loading", error: "error" } as const;

async function loadCatalog(tab: CatalogTab): Promise<void> {
  if (!visits.showing()) return;
  const patch = (fields: Partial<Loadable<CatalogItem>>) => patchCatalog(tab, fields);
  await loadInto(patch, visits.request(`catalog ${tab}`), LOADABLE_FLAGS, async () => ({
    items: await CATALOG_LOADERS[tab](),
  }));
}

async function loadLibrary(): Promise<void> {
  if (!visits.showing()) return;
  await loadInto(patchLibrary, visits.request("library"), LOADABLE_FLAGS, async () => ({
    items: await skillsApi.manifest(),
  }));
}

/** The account's remote services; a failure keeps the list shown. */
async function loadInstalledRemote(): Promise<void> {
  if (!visits.showing()) return;
  const current = visits.request("installed");
  try {
    const installed = await catalogApi.installed();
    if (current()) store.setState({ installedRemote: installed });
  } catch {
    // Background work: the previous list stays.
  }
}

/**
 * The daemon's MCP servers, roles and workspace skills. A refresh that cannot complete is dropped in
 * silence; an answer older than what the page shows already (an overlapping refresh) is dropped too.
 */
export async function refreshDaemon(): Promise<void> {
  if (!visits.showing()) return;
  const current = visits.request("daemon", "fresher");
  const daemon = await withMainDaemon(DAEMON_REQUEST_MS, refreshMarketDaemonState).catch(() => null);
  if (daemon === null || !current()) return;
  current.shown();
  store.setState({ daemon });
}

/** A change the page made itself is newer than every refresh still on its way. */
function showLocalChange(change: () => void): void {
  visits.drop("daemon");
  change();
}

/** Installs a catalog item into the main local agent's workspace through its daemon. */
export async function installItem(item: CatalogItem): Promise<void> {
  const open = visits.during();
  if (!open() || store.getState().installing.has(item.id)) return;
  if (item.download_url === null) {
    showMessage(NO_DOWNLOAD_URL);
    return;
  }
  markBusy("installing", item.id, true);
  try {
    const request = await installRequestFor(item, item.download_url);
    await withMainDaemon(DAEMON_INSTALL_MS, (address, signal) => installIntoWorkspace(address, request, signal));
    if (!open()) return;
    if (request.type === "skill") {
      showLocalChange(() =>
        store.setState((s) => ({ daemon: { ...s.daemon, skills: new Set([...s.daemon.skills, item.name]) } })),
      );
    }
    await refreshDaemon();
  } catch (e) {
    if (open()) showMessage(INSTALL_FAILED + errorText(e));
  } finally {
    if (open()) markBusy("installing", item.id, false);
  }
}

/** Turns a daemon MCP server on or off; the refresh that follows shows what the daemon made of it. */
export async function toggleService(state: DaemonMcpState): Promise<void> {
  try {
    await withMainDaemon(DAEMON_REQUEST_MS, (address, signal) =>
      setMcpEnabled(address, state.name, !state.enabled, signal),
    );
  } catch (e) {
    console.error("toggle service failed:", e);
    return;
  }
  await refreshDaemon();
}

/** Unloads the active role, or loads this one onto the local agent. */
export async function toggleRole(state: DaemonRoleState): Promise<void> {
  try {
    await withMainDaemon(DAEMON_REQUEST_MS, (address, signal) =>
      state.active ? unloadRole(address, signal) : loadRole(address, state.name, signal),
    );
  } catch (e) {
    console.error("toggle role failed:", e);
    return;
  }
  await refreshDaemon();
}

async function changeRemote(item: CatalogItem, change: () => Promise<void>, failurePrefix: string): Promise<void> {
  const open = visits.during();
  if (!open() || store.getState().remoteBusy.has(item.id)) return;
  markBusy("remoteBusy", item.id, true);
  try {
    await change();
    await loadInstalledRemote();
  } catch (e) {
    if (open()) showMessage(failurePrefix + errorText(e));
  } finally {
    if (open()) markBusy("remoteBusy", item.id, false);
  }
}

/** Enables a remote service for the whole account. */
export function enableRemote(item: CatalogItem): Promise<void> {
  return changeRemote(item, () => catalogApi.enableService(item.id), ENABLE_FAILED);
}

export function disableRemote(item: CatalogItem, installationId: string): Promise<void> {
  return changeRemote(item, () => catalogApi.disableService(installationId), DISABLE_FAILED);
}
