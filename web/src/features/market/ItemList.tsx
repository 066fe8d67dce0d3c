import type { ReactNode } from "react";

// The list of the row tabs (Services, Roles, Skills, My Skills): one bordered box, rows separated by lines.

export function ItemList({ children, label }: { children: ReactNode; label: string }) {
  return (
    <ul aria-label={label} className="max-w-3xl divide-y divide-line overflow-hidden rounded-lg border border-line">
      {children}
    </ul>
  );
}

interface RowProps {
  avatar: ReactNode;
  title: string;
  /** Drawn after the title, e.g. a "loaded" chip. */
  badge?: ReactNode;
  description: string;
  /** Opens the tab's detail dialog; a row without it is not clickable. */
  onOpen?(): void;
  /** The pill-shaped button at the right; its clicks never open the dialog. */
  action?: ReactNode;
  /** Small text at the right of a row without an action. */
  aside?: ReactNode;
}

export function ListRow({ avatar, title, badge, description, onOpen, action, aside }: RowProps) {
  const body = (
    <>
      {avatar}
      <span className="min-w-0 flex-1">
        <span className="flex items-center gap-2">
          <span className="truncate text-sm font-medium text-fg">{title}</span>
          {badge}
        </span>
        <span className="block truncate text-xs text-fg-muted" title={description}>
          {description}
        </span>
      </span>
    </>
  );
  return (
    <li
      onClick={onOpen}
      className={`flex items-center gap-3 px-3 py-2.5 ${onOpen ? "cursor-pointer hover:bg-surface-hover" : ""}`}
    >
      {onOpen ? (
        <button type="button" className="flex min-w-0 flex-1 items-center gap-3 text-left">
          {body}
        </button>
      ) : (
        <span className="flex min-w-0 flex-1 items-center gap-3">{body}</span>
      )}
      {aside}
      {action !== undefined && (
        <span className="shrink-0" onClick={(e) => e.stopPropagation()}>
          {action}
        </span>
      )}
    </li>
  );
}

interface PillProps {
  label: string;
  ariaLabel: string;
  /** Colour classes of the pill. */
  tone: string;
  busy?: boolean;
  disabled?: boolean;
  onClick?(): void;
}

/** The row's action button: "…" and disabled while the row's action runs. */
export function PillButton({ label, ariaLabel, tone, busy = false, disabled = false, onClick }: PillProps) {
  return (
    <button
      type="button"
      aria-label={ariaLabel}
      disabled={busy || disabled}
      onClick={onClick}
      className={`min-w-[4.5rem] rounded-full px-3 py-1 text-xs font-medium ${tone}`}
    >
      {busy ? "…" : label}
    </button>
  );
}
