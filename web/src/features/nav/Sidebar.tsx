import { useCallback, useRef, useState } from "react";
import { User } from "lucide-react";
import { BRAND_INITIAL } from "../../components/brand";
import { pulsing } from "../../components/pulse";
import { useOutsidePress } from "../../components/useOutsidePress";
import { selectRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { hasValidSessionToken } from "../../lib/settings/sessionToken";
import { readLocalAgentId } from "../../lib/settings/storedKeys";
import { useAppVersion } from "../../lib/desktop/appVersion";
import { AccountMenu } from "./AccountMenu";
import { NAV_ITEMS, USAGE_PAGE, type PageId } from "./navItems";
import { ACCOUNT_LABEL, ACCOUNT_TIP_SIGNED_IN, ACCOUNT_TIP_SIGNED_OUT, DAEMON_TIP_PREFIX } from "./texts";

const DOT_CLASS: Record<string, string> = {
  connected: "bg-success-strong",
  connecting: "bg-warn-strong animate-pulse",
  disconnected: "bg-fg-faint",
  error: "bg-danger-strong",
};

// In a short window the rail's spacing tightens (see `short:` in the style sheet); the icons and labels
// keep their size.
const ENTRY =
  "flex w-full flex-col items-center gap-1 rounded-lg py-2 text-[10px] transition-colors short:gap-0.5 short:py-1";

function entryClass(current: boolean): string {
  return `${ENTRY} ${current ? "bg-surface-active text-fg" : "text-fg-muted hover:bg-surface-hover hover:text-fg"}`;
}

export interface SidebarProps {
  activePage: PageId;
  onNavigate(page: PageId): void;
  onSignOut(): void;
}

/** The rail on the left: page buttons, the local daemon's status dot and the Account menu. */
export function Sidebar({ activePage, onNavigate, onSignOut }: SidebarProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const version = useAppVersion() ?? "";
  const accountBlock = useRef<HTMLDivElement>(null);
  const accountButton = useRef<HTMLButtonElement>(null);
  // The id is read inside the selector: it is stored by the start-up sequence after the rail first shows.
  const status = useAgentRuntimeStore((s) => {
    const localAgentId = readLocalAgentId();
    return localAgentId ? selectRuntime(s, localAgentId).status : "disconnected";
  });
  // Asked at every drawing, so a session that lapses while the window is open shows as signed out.
  const signedIn = hasValidSessionToken();

  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useOutsidePress(accountBlock, menuOpen, closeMenu);

  return (
    <nav
      className="flex h-full w-[72px] min-w-[72px] flex-col border-r border-line bg-surface-raised py-2 short:py-1"
      data-testid="sidebar"
    >
      <div className="mb-2 flex h-10 shrink-0 items-center justify-center text-lg font-bold text-brand short:mb-1 short:h-8">
        {BRAND_INITIAL}
      </div>

      <div className="flex flex-1 flex-col gap-0.5 overflow-y-auto px-1.5" data-testid="rail-entries">
        {NAV_ITEMS.map(({ page, label, icon: Icon }) => (
          <button
            key={page}
            type="button"
            title={label}
            aria-current={activePage === page ? "page" : undefined}
            className={entryClass(activePage === page)}
            onClick={() => onNavigate(page)}
          >
            <Icon size={22} strokeWidth={1.75} />
            {label}
          </button>
        ))}
      </div>

      <div className="flex h-8 shrink-0 items-center justify-center short:h-6">
        <span
          ref={pulsing}
          data-testid="daemon-dot"
          title={`${DAEMON_TIP_PREFIX}${status}`}
          className={`h-2.5 w-2.5 rounded-full ${DOT_CLASS[status] ?? "bg-fg-faint"}`}
        />
      </div>

      <div ref={accountBlock} className="relative px-1.5">
        <button
          ref={accountButton}
          type="button"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          title={signedIn ? ACCOUNT_TIP_SIGNED_IN : ACCOUNT_TIP_SIGNED_OUT}
          aria-current={activePage === USAGE_PAGE ? "page" : undefined}
          className={entryClass(activePage === USAGE_PAGE)}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <span className="relative">
            <User size={22} strokeWidth={1.75} />
            <span
              data-testid="account-mark"
              className={`absolute -bottom-0.5 -right-0.5 h-2 w-2 rounded-full border border-surface-raised ${
                signedIn ? "bg-success-strong" : "bg-fg-faint"
              }`}
            />
          </span>
          {ACCOUNT_LABEL}
        </button>
        {menuOpen && (
          <AccountMenu
            signedIn={signedIn}
            version={version}
            activePage={activePage}
            onNavigate={onNavigate}
            onSignOut={onSignOut}
            onClose={closeMenu}
            opener={accountButton}
          />
        )}
      </div>
    </nav>
  );
}
