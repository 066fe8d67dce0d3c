import { CLEAR, CLEAR_SEARCH_TIP } from "./texts";

/**
 * A search field whose search runs on Enter or the button; "✕" shows while a search is active and
 * clears it.
 */
export function SearchForm({
  value,
  placeholder,
  onChange,
  onSearch,
  active,
  onClear,
  buttonLabel,
  buttonDisabled = false,
}: {
  value: string;
  placeholder: string;
  onChange(value: string): void;
  onSearch(): void;
  active: boolean;
  onClear(): void;
  buttonLabel: string;
  buttonDisabled?: boolean;
}) {
  return (
    <form
      className="flex items-center gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        onSearch();
      }}
    >
      <input
        type="text"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(e) => onChange(e.target.value)}
        className="min-w-0 flex-1 rounded-md border border-line bg-surface-input px-2 py-1 text-sm text-fg placeholder:text-fg-faint"
      />
      {active && (
        <button
          type="button"
          title={CLEAR_SEARCH_TIP}
          aria-label={CLEAR_SEARCH_TIP}
          onClick={onClear}
          className="rounded-md px-2 py-1 text-sm text-fg-muted hover:bg-surface-hover hover:text-fg"
        >
          {CLEAR}
        </button>
      )}
      <button
        type="submit"
        disabled={buttonDisabled}
        className="rounded-md bg-accent px-3 py-1 text-sm text-fg-on-accent hover:bg-accent-hover disabled:opacity-50"
      >
        {buttonLabel}
      </button>
    </form>
  );
}
