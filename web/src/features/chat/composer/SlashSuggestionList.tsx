import type { SlashCommand } from "../slashCommands";

const SUGGESTION_FOOTER = "↑↓ navigate · Tab to complete · Esc to dismiss";

interface Props {
  suggestions: readonly SlashCommand[];
  highlighted: number;
  onPick(command: SlashCommand): void;
}

/** The commands matching what is typed, in a box just above the composer. */
export function SlashSuggestionList({ suggestions, highlighted, onPick }: Props) {
  if (suggestions.length === 0) return null;
  return (
    <div
      className="absolute bottom-full left-0 right-0 z-10 border border-line bg-surface-raised text-xs shadow-lg"
      role="listbox"
    >
      {suggestions.map((c, i) => (
        <div
          key={c.name}
          role="option"
          aria-selected={i === highlighted}
          className={`flex cursor-pointer items-center gap-2 px-2 py-1 ${i === highlighted ? "bg-surface-selected" : ""}`}
          // The text area keeps the focus.
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onPick(c)}
        >
          <span className="font-mono text-cat-teal">{c.name}</span>
          {c.args && <span className="text-fg-muted">{c.args}</span>}
          <span className="truncate text-fg-muted">{c.description}</span>
        </div>
      ))}
      <div className="border-t border-line px-2 py-1 text-[10px] text-fg-faint">{SUGGESTION_FOOTER}</div>
    </div>
  );
}
