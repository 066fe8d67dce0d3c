import { useEffect } from "react";
import { ReloadButton } from "../../components/LoadedContent";
import { ConnectorsTab } from "./connectors/ConnectorsTab";
import { ErrorBox } from "./ErrorBox";
import {
  closeSelected,
  isInstalled,
  mcpStateOf,
  remoteStateOf,
  roleStateOf,
  setSearch,
  useMarketStore,
  type MarketState,
  type MarketTab,
} from "./marketStore";
import {
  disableRemote,
  enableRemote,
  installItem,
  openTab,
  reloadTab,
  startMarket,
  stopMarket,
  toggleRole,
  toggleService,
} from "./marketController";
import { RolesTab } from "./roles/RolesTab";
import { CatalogDetailPanel } from "./services/CatalogDetailPanel";
import { CatalogGrid, ServiceChips } from "./services/ServicesTab";
import { SkillLibrary } from "./skills/SkillLibrary";
import { SkillsTab } from "./skills/SkillsTab";
import type { CatalogItem } from "../../lib/api/types";

const MARKET_HEADING = "Marketplace";
const MARKET_LINE = "Browse, install & manage skills, services & roles";
const SEARCH_PLACEHOLDER = "Search…";
const CATALOG_ERROR = "Could not reach the catalog";
const LIBRARY_LINE =
  "Your reusable skills, synced across all of your agents. Skills your agents create are published here automatically.";
const LIBRARY_ERROR = "Could not load your skills";

const TABS: readonly { id: MarketTab; label: string; count(s: MarketState): number | null }[] = [
  { id: "skills", label: "Skills", count: (s) => s.catalog.skills.items.length },
  { id: "services", label: "MCPs", count: (s) => s.catalog.services.items.length },
  { id: "connectors", label: "Services", count: () => null },
  { id: "roles", label: "Roles", count: (s) => s.catalog.roles.items.length },
  { id: "my-skills", label: "My Skills", count: (s) => s.library.items.length },
];

/** The Market: browse the cloud catalog, install on the local agent, manage remote services and connectors. */
export function MarketplacePage() {
  useEffect(() => {
    startMarket();
    return stopMarket;
  }, []);
  const state = useMarketStore();
  const installedTest = (item: CatalogItem) => isInstalled(state, item);

  return (
    // A container: whether the detail panel stands beside the grid or over it follows the page's width.
    <div className="@container relative flex h-full min-h-0" data-testid="page-services">
      <div className="flex min-w-0 flex-1 flex-col gap-4 overflow-y-auto pr-1">
        <header className="flex flex-wrap items-start justify-between gap-x-4 gap-y-2">
          <div>
            <h1 className="text-lg font-semibold text-fg">{MARKET_HEADING}</h1>
            <p className="text-xs text-fg-muted">{MARKET_LINE}</p>
          </div>
          <input
            type="search"
            value={state.search}
            placeholder={SEARCH_PLACEHOLDER}
            aria-label="Search the Market"
            onChange={(e) => setSearch(e.target.value)}
            className="w-48 rounded-md border border-line bg-surface-input px-2.5 py-1 text-sm text-fg placeholder:text-fg-faint"
          />
        </header>
        <TabBar state={state} />
        <TabContent state={state} installedTest={installedTest} />
      </div>
      {state.tab === "services" && state.selected !== null && (
        <CatalogDetailPanel
          // One panel per item, so closing it gives the focus back to the card that opened that item.
          key={state.selected.id}
          item={state.selected}
          installed={installedTest(state.selected)}
          installing={state.installing.has(state.selected.id)}
          serviceState={mcpStateOf(state, state.selected.name)}
          roleState={roleStateOf(state, state.selected.name)}
          remoteState={remoteStateOf(state, state.selected.id)}
          remoteBusy={state.remoteBusy.has(state.selected.id)}
          onClose={closeSelected}
          onInstall={(item) => void installItem(item)}
          onToggleService={(s) => void toggleService(s)}
          onToggleRole={(_item, s) => void toggleRole(s)}
          onEnableRemote={(item) => void enableRemote(item)}
          onDisableRemote={(item, id) => void disableRemote(item, id)}
        />
      )}
    </div>
  );
}

function TabBar({ state }: { state: MarketState }) {
  return (
    // The tabs wrap onto a second line in a narrow page rather than hiding one past the edge.
    <div role="tablist" aria-label="Market" className="flex shrink-0 flex-wrap gap-x-1 border-b border-line">
      {TABS.map((t) => {
        const active = state.tab === t.id;
        const count = t.count(state);
        return (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={active}
            onClick={() => openTab(t.id)}
            className={`whitespace-nowrap border-b-2 px-3 py-1.5 text-sm ${
              active ? "border-accent font-medium text-fg" : "border-transparent text-fg-muted hover:text-fg"
            }`}
          >
            {t.label}
            {count !== null && count > 0 && <span className="ml-1 text-xs text-fg-muted">({count})</span>}
          </button>
        );
      })}
    </div>
  );
}

function TabContent({ state, installedTest }: { state: MarketState; installedTest(item: CatalogItem): boolean }) {
  const onInstall = (item: CatalogItem) => void installItem(item);
  switch (state.tab) {
    case "skills": {
      const { items, loading, error } = state.catalog.skills;
      if (loading) return <Muted text="Loading skills…" />;
      if (error !== null) return <FailedTab title={CATALOG_ERROR} message={error} tab={state.tab} />;
      return (
        <SkillsTab
          items={items}
          search={state.search}
          isInstalled={installedTest}
          busy={state.installing}
          onInstall={onInstall}
        />
      );
    }
    case "roles": {
      const { items, loading, error } = state.catalog.roles;
      if (loading) return <Muted text="Loading roles…" />;
      if (error !== null) return <FailedTab title={CATALOG_ERROR} message={error} tab={state.tab} />;
      return (
        <RolesTab
          items={items}
          search={state.search}
          installedRoles={state.daemon.roles}
          isInstalled={installedTest}
          installing={state.installing}
          onInstall={onInstall}
          onToggleRole={(_item, s) => void toggleRole(s)}
        />
      );
    }
    case "services": {
      const { loading, error } = state.catalog.services;
      return (
        <div className="flex flex-col gap-3">
          <ServiceChips />
          {loading ? (
            <Muted text="Loading catalog…" />
          ) : error !== null ? (
            <FailedTab title={CATALOG_ERROR} message={error} tab={state.tab} />
          ) : (
            <CatalogGrid />
          )}
        </div>
      );
    }
    case "my-skills": {
      const { items, loading, error } = state.library;
      return (
        <div className="flex flex-col gap-3">
          <p className="text-xs text-fg-muted">{LIBRARY_LINE}</p>
          {loading ? (
            <Muted text="Loading your skills…" />
          ) : error !== null ? (
            <FailedTab title={LIBRARY_ERROR} message={error} tab={state.tab} />
          ) : (
            <SkillLibrary entries={items} search={state.search} />
          )}
        </div>
      );
    }
    case "connectors":
      return <ConnectorsTab search={state.search} />;
  }
}

/** A tab whose list could not be loaded: why, and Reload. */
function FailedTab({ title, message, tab }: { title: string; message: string; tab: MarketTab }) {
  return (
    <ErrorBox title={title} message={message}>
      <div className="mt-2">
        <ReloadButton onClick={() => reloadTab(tab)} />
      </div>
    </ErrorBox>
  );
}

function Muted({ text }: { text: string }) {
  return <p className="text-sm text-fg-muted">{text}</p>;
}
