const CLOSE = "Close";

/** The "×" in a dialog's or a panel's header. */
export function CloseButton({
  onClick,
  disabled = false,
  className = "",
}: {
  onClick(): void;
  disabled?: boolean;
  className?: string;
}) {
  return (
    <button
      type="button"
      aria-label={CLOSE}
      onClick={onClick}
      disabled={disabled}
      className={`rounded px-2 text-lg leading-none text-fg-muted hover:bg-surface-hover hover:text-fg disabled:opacity-40 ${className}`}
    >
      ×
    </button>
  );
}
