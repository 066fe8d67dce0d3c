import { useMemo } from "react";
import { EmptyState, emptyText } from "../EmptyState";
import { chooseTag, isInstalled, setScope, toggleSelected, useMarketStore, type Scope } from "../marketStore";
import { CatalogCard } from "./CatalogCard";
import { distinctTags, gridItems } from "./catalogGrid";

const SCOPES: readonly { value: Scope; label: string }[] = [
  { value: "all", label: "All" },
  { value: "local", label: "Local (stdio)" },
  { value: "remote", label: "Remote" },
];
const NOTHING_IN_CATALOG = "Nothing in this catalog yet.";
const NO_MATCHES = "No items match your search.";

const chip = (on: boolean) =>
  `rounded-full border px-2.5 py-0.5 text-xs ${
    on ? "border-accent bg-accent text-fg-on-accent" : "border-line text-fg-secondary hover:bg-surface-hover"
  }`;

/** The scope and tag chips of the MCPs tab. */
export function ServiceChips() {
  const scope = useMarketStore((s) => s.scope);
  const tag = useMarketStore((s) => s.tag);
  const items = useMarketStore((s) => s.catalog.services.items);
  const tags = useMemo(() => distinctTags(items), [items]);
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-1.5" role="group" aria-label="Scope">
        {SCOPES.map((s) => (
          <button
            key={s.value}
            type="button"
            aria-pressed={scope === s.value}
            onClick={() => setScope(s.value)}
            className={chip(scope === s.value)}
          >
            {s.label}
          </button>
        ))}
      </div>
      {tags.length > 0 && (
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Tags">
          <button
            type="button"
            aria-pressed={tag === null}
            onClick={() => chooseTag(null)}
            className={chip(tag === null)}
          >
            All
          </button>
          {tags.map((t) => (
            <button
              key={t}
              type="button"
              aria-pressed={tag === t}
              onClick={() => chooseTag(t)}
              className={chip(tag === t)}
            >
              {t}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** The MCP services of the catalog as a grid of cards; a click opens the detail panel. */
export function CatalogGrid() {
  const state = useMarketStore();
  const items = state.catalog.services.items;
  const shown = gridItems(items, state.search, state.tag, state.scope);
  if (shown.length === 0)
    return <EmptyState glyph="⊕" text={emptyText(items.length, NOTHING_IN_CATALOG, NO_MATCHES)} />;
  // Columns by the width the grid has, not the window's: the chat column and the detail panel take from it.
  return (
    <div className="@container">
      <div className="grid grid-cols-1 gap-3 @min-[640px]:grid-cols-2 @min-[1024px]:grid-cols-3">
        {shown.map((item) => (
          <CatalogCard
            key={item.id}
            item={item}
            installed={isInstalled(state, item)}
            selected={state.selected?.id === item.id}
            onClick={() => toggleSelected(item)}
          />
        ))}
      </div>
    </div>
  );
}
