import { useId, useRef, type RefObject } from "react";
import { useMenuKeys } from "../../components/useMenuKeys";
import { useUpdateStore, type UpdatePhase } from "../../lib/update/updateStore";
import { ThemePicker } from "./ThemePicker";
import { ACCOUNT_LABEL, CHECK_FOR_UPDATES, PAGE_LABEL_USAGE, updateLabel } from "./texts";
import { USAGE_PAGE, type PageId } from "./navItems";

export interface AccountMenuProps {
  signedIn: boolean;
  version: string;
  activePage: PageId;
  onNavigate(page: PageId): void;
  onSignOut(): void;
  onClose(): void;
  /** The Account button, which gets the focus back when Escape closes the menu. */
  opener: RefObject<HTMLElement | null>;
}

const CHECK_DISABLED: readonly UpdatePhase[] = ["checking", "downloading"];

/** The Account button's pop-up: sign-in state, version, the usage page, the theme, sign-out and updates. */
export function AccountMenu({
  signedIn,
  version,
  activePage,
  onNavigate,
  onSignOut,
  onClose,
  opener,
}: AccountMenuProps) {
  const phase = useUpdateStore((s) => s.phase);
  const progress = useUpdateStore((s) => s.progress);
  const failure = useUpdateStore((s) => s.failure);
  const checkFailure = useUpdateStore((s) => s.checkFailure);
  const menu = useRef<HTMLDivElement>(null);
  const onKeyDown = useMenuKeys(menu, opener, true, onClose);
  const phaseId = useId();
  const reasonId = useId();
  const reason = phase === "error" ? checkFailure : null;
  const described = [phase !== "idle" && phaseId, reason !== null && reasonId].filter(Boolean).join(" ");
  // The sign-in state and the version head the pop-up as plain text; the menu below holds its items only.
  // As wide as its widest line (beside the rail there is nothing to take its width from), up to a bound
  // that a failed check's reason wraps within.
  return (
    <div className="absolute bottom-full left-full z-50 mb-1 ml-2 w-max min-w-[140px] max-w-[18rem] rounded-md border border-line bg-surface-raised py-1 text-xs shadow-lg">
      <div className="flex items-center justify-between gap-3 border-b border-line px-3 py-1.5">
        <span className={`text-[10px] font-medium ${signedIn ? "text-success" : "text-fg-muted"}`}>
          {signedIn ? "● Signed in" : "○ Not signed in"}
        </span>
        {version && <span className="text-[10px] text-fg-subtle">v{version}</span>}
      </div>
      <div ref={menu} role="menu" aria-label={ACCOUNT_LABEL} onKeyDown={onKeyDown}>
        {signedIn && (
          <button
            type="button"
            role="menuitem"
            className={`block w-full border-b border-line px-3 py-1.5 text-left hover:bg-surface-hover ${
              activePage === USAGE_PAGE ? "text-accent" : "text-fg"
            }`}
            onClick={() => {
              onClose();
              onNavigate(USAGE_PAGE);
            }}
          >
            {PAGE_LABEL_USAGE}
          </button>
        )}
        <ThemePicker />
        <div role="separator" className="border-t border-line" />
        <button
          type="button"
          role="menuitem"
          className={`block w-full px-3 py-1.5 text-left text-fg hover:bg-surface-hover ${signedIn ? "hover:text-danger" : ""}`}
          onClick={() => {
            onClose();
            onSignOut();
          }}
        >
          {signedIn ? "Sign out" : "Sign in"}
        </button>
        <div role="separator" className="border-t border-line" />
        <div className="flex items-center justify-between gap-3">
          <button
            type="button"
            role="menuitem"
            aria-describedby={described || undefined}
            disabled={CHECK_DISABLED.includes(phase)}
            className="flex-1 whitespace-nowrap px-3 py-1.5 text-left text-fg hover:bg-surface-hover disabled:opacity-60"
            onClick={() => void useUpdateStore.getState().checkForUpdate({ silent: false })}
          >
            {CHECK_FOR_UPDATES}
          </button>
          {phase !== "idle" && (
            <span
              id={phaseId}
              className="whitespace-nowrap pr-3 text-[10px] text-fg-muted"
              title={failure ?? undefined}
              data-testid="update-phase"
            >
              {updateLabel(phase, progress)}
            </span>
          )}
        </div>
      </div>
      {/* Under the check's row, outside the menu, which holds items only. */}
      {reason !== null && (
        <p id={reasonId} className="px-3 pb-1.5 text-[10px] break-words text-danger" data-testid="update-failure">
          {reason}
        </p>
      )}
    </div>
  );
}
