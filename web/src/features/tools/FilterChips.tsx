import { groupDisplayName, isServiceKey } from "./toolGroups";
import { groupColours, tokenColour } from "./toolsetStyles";
import { ALL_CHIP, FILTER_LABEL, SERVICE_CHIP_SUFFIX } from "./texts";

const CHIP = "rounded-full border px-2.5 py-0.5 font-mono text-[11px] transition-colors";
const IDLE = `${CHIP} border-line text-fg-muted hover:bg-surface-hover hover:text-fg`;

export interface FilterChipsProps {
  /** Every group key of the whole list, in display order. */
  keys: readonly string[];
  filter: ReadonlySet<string>;
  onToggle(key: string): void;
  onAll(): void;
}

export function FilterChips({ keys, filter, onToggle, onAll }: FilterChipsProps) {
  const all = filter.size === 0;
  return (
    <div className="flex flex-wrap items-center gap-1.5" data-testid="tool-filters">
      <span className="text-xs text-fg-muted">{FILTER_LABEL}</span>
      <button
        type="button"
        aria-pressed={all}
        onClick={onAll}
        className={all ? `${CHIP} border-accent bg-accent/15 text-accent` : IDLE}
      >
        {ALL_CHIP}
      </button>
      {keys.map((key) => {
        const active = filter.has(key);
        const colour = groupColours(key).chip;
        return (
          <button
            key={key}
            type="button"
            aria-pressed={active}
            onClick={() => onToggle(key)}
            className={active ? CHIP : IDLE}
            style={
              active
                ? {
                    color: tokenColour(colour),
                    borderColor: tokenColour(colour),
                    backgroundColor: tokenColour(colour, 0.12),
                  }
                : undefined
            }
          >
            {isServiceKey(key) ? groupDisplayName(key) + SERVICE_CHIP_SUFFIX : key}
          </button>
        );
      })}
    </div>
  );
}
