import { shortCount } from "../labels";
import { typeColour } from "./catalogGrid";
import type { CatalogItem } from "../../../lib/api/types";

interface Props {
  item: CatalogItem;
  installed: boolean;
  selected: boolean;
  onClick(): void;
}

/** One catalog item in the MCPs grid. */
export function CatalogCard({ item, installed, selected, onClick }: Props) {
  const colour = typeColour(item.type);
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={selected}
      data-testid="catalog-card"
      className={`flex flex-col gap-2 rounded-lg border bg-surface-raised p-3 text-left shadow-sm hover:border-line-hover ${
        selected ? "border-accent" : "border-line"
      }`}
    >
      <span className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate text-sm font-semibold text-fg">{item.display_name}</span>
        {item.type === "service" && <ScopeChip remote={item.service_scope === "remote"} />}
        {installed && (
          <span className="text-success" aria-label="Installed">
            ✓
          </span>
        )}
      </span>
      <span className="line-clamp-2 text-xs text-fg-muted">{item.description}</span>
      <span className="flex items-center justify-between gap-2 text-[11px]">
        <span className="truncate" style={{ color: colour }}>
          {item.author !== null && `by ${item.author}`}
        </span>
        <span className="shrink-0 text-fg-muted">
          {item.rating !== null && (
            <>
              <span className="text-warn">★</span> {item.rating.toFixed(1)}{" "}
            </>
          )}
          {`· ${shortCount(item.install_count)}↓`}
        </span>
      </span>
      <span className="flex flex-wrap gap-1">
        {item.tags.slice(0, 3).map((t, i) => (
          <span key={`${i}-${t}`} className="rounded bg-surface-sunken px-1.5 py-0.5 text-[10px] text-fg-muted">
            {t}
          </span>
        ))}
        <span className="px-1 py-0.5 text-[10px] text-fg-faint">v{item.version}</span>
      </span>
    </button>
  );
}

const REMOTE_CHIP = "remote";
const LOCAL_CHIP = "local";

function ScopeChip({ remote }: { remote: boolean }) {
  return (
    <span
      className={`shrink-0 rounded border px-1.5 text-[10px] ${
        remote ? "border-cat-teal text-cat-teal" : "border-cat-lightblue text-cat-lightblue"
      }`}
    >
      {remote ? REMOTE_CHIP : LOCAL_CHIP}
    </span>
  );
}
