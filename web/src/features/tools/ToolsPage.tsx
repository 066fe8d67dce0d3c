import { useEffect, useMemo } from "react";
import { FilterChips } from "./FilterChips";
import { NodeMissingBanner } from "./NodeMissingBanner";
import { policyChoice } from "./shellPolicy";
import { ToolDetailDrawer } from "./ToolDetailDrawer";
import { ToolGroupBlock } from "./ToolGroupBlock";
import { groupKeysInOrder, groupMatchingTools } from "./toolGroups";
import { choosePolicy, loadTools, readPolicy, startToolsPage, stopToolsPage } from "./toolsController";
import { ToolsPageSpinner } from "./ToolsPageSpinner";
import {
  clearFilter,
  clearSelection,
  selectTool,
  setSearch,
  toggleCollapsed,
  toggleFilter,
  useToolsPageStore,
} from "./toolsStore";
import {
  CONNECT_FAILED,
  FETCHING_TOOLS,
  NO_MATCH,
  REFRESH_LABEL,
  REFRESH_TIP,
  REGISTERED_SUFFIX,
  RETRY,
  SEARCH_PLACEHOLDER,
  showingCount,
  TOOLS_TITLE,
} from "./texts";

/** Every tool of the local daemon, grouped by toolset, with search, filters and a detail drawer. */
export function ToolsPage() {
  useEffect(() => {
    startToolsPage();
    return stopToolsPage;
  }, []);
  const loading = useToolsPageStore((s) => s.loading);
  const loadError = useToolsPageStore((s) => s.loadError);

  if (loading) {
    return (
      <div className="flex items-center justify-center gap-2 py-16 text-sm text-fg-muted" data-testid="tools-loading">
        <ToolsPageSpinner />
        {FETCHING_TOOLS}
      </div>
    );
  }
  if (loadError !== null) {
    return (
      <div className="flex flex-col items-center justify-center gap-2 py-16 text-sm" data-testid="tools-error">
        <p className="text-danger">{CONNECT_FAILED}</p>
        <p className="max-w-full break-all font-mono text-xs text-fg-muted">{loadError}</p>
        <button
          type="button"
          onClick={() => void loadTools()}
          className="rounded-md bg-accent px-3 py-1 text-fg-on-accent hover:bg-accent-hover"
        >
          {RETRY}
        </button>
      </div>
    );
  }
  return (
    <>
      <ToolList />
      <SelectedTool />
    </>
  );
}

function ToolList() {
  const tools = useToolsPageStore((s) => s.tools);
  const search = useToolsPageStore((s) => s.search);
  const filter = useToolsPageStore((s) => s.filter);
  const collapsed = useToolsPageStore((s) => s.collapsed);
  const selectedName = useToolsPageStore((s) => s.selected?.name ?? null);
  const nodeMissing = useToolsPageStore((s) => s.nodeMissing);
  const policy = useToolsPageStore((s) => policyChoice(s.policy));

  const chipKeys = useMemo(() => groupKeysInOrder(tools), [tools]);
  const groups = useMemo(() => groupMatchingTools(tools, search, filter), [tools, search, filter]);
  const shown = groups.reduce((n, g) => n + g.tools.length, 0);

  return (
    // A container: the groups' narrow layout follows the page's width, which the chat column takes from.
    <div className="@container flex flex-col gap-3" data-testid="tools-page">
      {nodeMissing && <NodeMissingBanner />}
      <header className="flex flex-wrap items-center gap-2">
        <h1 className="text-lg font-semibold text-fg">{TOOLS_TITLE}</h1>
        <span
          className="rounded-full bg-surface-active px-2 py-0.5 text-[11px] text-fg-muted"
          data-testid="tools-count"
        >
          {tools.length}
          {REGISTERED_SUFFIX}
        </span>
        <div className="ml-auto flex items-center gap-2">
          <input
            type="search"
            value={search}
            placeholder={SEARCH_PLACEHOLDER}
            aria-label={SEARCH_PLACEHOLDER}
            onChange={(e) => setSearch(e.target.value)}
            className="w-48 rounded-md border border-line bg-surface-input px-2 py-1 text-xs text-fg placeholder:text-fg-faint"
          />
          <button
            type="button"
            title={REFRESH_TIP}
            onClick={() => void loadTools()}
            className="rounded-md border border-line px-2 py-1 text-xs text-fg-muted hover:bg-surface-hover hover:text-fg"
          >
            {REFRESH_LABEL}
          </button>
        </div>
      </header>
      <FilterChips keys={chipKeys} filter={filter} onToggle={toggleFilter} onAll={clearFilter} />
      {groups.length === 0 ? (
        <p className="text-sm text-fg-muted">{NO_MATCH}</p>
      ) : (
        <div className="flex flex-col gap-2">
          {groups.map((group) => (
            <ToolGroupBlock
              key={group.key}
              group={group}
              collapsed={collapsed.has(group.key)}
              onToggle={() => toggleCollapsed(group.key)}
              selectedName={selectedName}
              policy={policy}
              onSelect={selectTool}
            />
          ))}
        </div>
      )}
      {(search !== "" || filter.size > 0) && (
        <p className="text-xs text-fg-muted" data-testid="tools-showing">
          {showingCount(shown, tools.length)}
        </p>
      )}
    </div>
  );
}

function SelectedTool() {
  const selected = useToolsPageStore((s) => s.selected);
  const policy = useToolsPageStore((s) => s.policy);
  const policyReading = useToolsPageStore((s) => s.policyReading);
  const policyUpdating = useToolsPageStore((s) => s.policyUpdating);
  if (selected === null) return null;
  return (
    <ToolDetailDrawer
      tool={selected}
      onClose={clearSelection}
      policy={policy}
      policyReading={policyReading}
      onPolicyChange={(value) => void choosePolicy(value)}
      onPolicyRetry={() => void readPolicy()}
      policyUpdating={policyUpdating}
    />
  );
}
