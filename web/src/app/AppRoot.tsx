import { useCallback, useEffect, useState } from "react";
import { MessageCircle } from "lucide-react";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { ChatPanel } from "../features/chat/ChatPanel";
import { usePanelStore } from "../lib/agents/panelStore";
import { LoginScreen } from "../features/login/LoginScreen";
import { ExtensionPairingDialog } from "../features/pairing/ExtensionPairingDialog";
import { UpdateBanner } from "../features/update/UpdateBanner";
import { Sidebar } from "../features/nav/Sidebar";
import type { PageId } from "../features/nav/navItems";
import { useModelStore } from "../lib/agents/modelStore";
import { readDaemonConfig } from "../lib/settings/daemonConfig";
import { noteSessionAccount, useSessionAccount } from "../lib/settings/sessionAccount";
import { clearSession, hasValidSessionToken } from "../lib/settings/sessionToken";
import { claimChatsForSignedInAccount } from "../lib/agents/accountChats";
import { useAppVersion } from "../lib/desktop/appVersion";
import { startTelemetry, trackPageView } from "../lib/telemetry/telemetry";
import { useThemeStore } from "../lib/theme/themeStore";
import { useUpdateStore } from "../lib/update/updateStore";
import { startBackgroundWork, stopBackgroundWork } from "./backgroundWork";
import { PageView, pageTitle } from "./pages";
import { notePageRestart, recordHeldChats } from "./pageRestart";
import { startLocalAgent } from "./startLocalAgent";
import { startPage } from "./startPage";
import { CHAT_PANEL_MIN_WIDTH, PAGE_MIN_WIDTH, useChatColumn } from "./useChatColumn";

export const OPEN_CHAT_TIP = "Open chat";
export const RESIZE_TIP = "Drag to resize";
// Names of the areas that fail on their own (see ErrorBoundary).
const SIGN_IN_AREA = "Sign-in";
const RAIL_AREA = "Navigation";
const CHAT_AREA = "Chat";
/** The silent update check waits this long after start-up, off the start's busiest moment. */
export const UPDATE_CHECK_DELAY_MS = 3000;

function initiallySignedIn(): boolean {
  return readDaemonConfig().configured === true && hasValidSessionToken();
}

/** The front-end's top view: sign-in, or the rail, the current page and the chat column. */
export function AppRoot() {
  const [signedIn, setSignedIn] = useState(initiallySignedIn);
  const [page, setPage] = useState<PageId>(() => startPage());
  const panelOpen = usePanelStore((s) => s.panelOpen);
  const column = useChatColumn();

  useEffect(() => useThemeStore.getState().init(), []);
  // What the page held is said lost first, if its process ended; then the record is kept afresh.
  useEffect(() => {
    notePageRestart();
    return recordHeldChats();
  }, []);
  useEffect(() => {
    void useUpdateStore.getState().readUndone();
    const timer = setTimeout(
      () => void useUpdateStore.getState().checkForUpdate({ silent: true }),
      UPDATE_CHECK_DELAY_MS,
    );
    return () => clearTimeout(timer);
  }, []);

  const version = useAppVersion();
  useEffect(() => {
    if (version !== null) startTelemetry(version);
  }, [version]);

  // A sign-in as another account (also by Settings' re-login) runs this afresh for that account.
  const account = useSessionAccount((s) => s.account);
  useEffect(() => {
    if (!signedIn) return;
    const accountChanged = claimChatsForSignedInAccount();
    void useModelStore.getState().fetchModels();
    void startLocalAgent({ accountChanged }).catch(() => {
      // Silent: the dashboard stays usable; the rail shows the daemon as not connected.
    });
    startBackgroundWork();
    return stopBackgroundWork;
  }, [signedIn, account]);

  const signOut = useCallback(() => {
    clearSession();
    useModelStore.getState().reset();
    setSignedIn(false);
  }, []);

  const navigate = useCallback((next: PageId) => {
    trackPageView(next);
    setPage(next);
  }, []);

  const closePanel = useCallback(() => usePanelStore.getState().setPanelOpen(false), []);

  if (!signedIn) {
    return (
      <div className="flex h-screen w-screen overflow-hidden bg-surface">
        <ErrorBoundary area={SIGN_IN_AREA}>
          <LoginScreen
            onLogin={() => {
              noteSessionAccount();
              setSignedIn(true);
            }}
          />
        </ErrorBoundary>
        <UpdateBanner />
      </div>
    );
  }

  return (
    <div className="flex h-screen w-screen overflow-hidden bg-surface">
      <ErrorBoundary area={RAIL_AREA}>
        <Sidebar activePage={page} onNavigate={navigate} onSignOut={signOut} />
      </ErrorBoundary>
      {/* A narrow window takes its width from the chat column, never from the page below its minimum nor
          the column below its own, so both stay usable and nothing is pushed out of the window. */}
      <main className="flex-1 overflow-auto p-4" style={{ minWidth: PAGE_MIN_WIDTH }} data-testid="page-column">
        <ErrorBoundary key={page} area={pageTitle(page)}>
          <PageView page={page} />
        </ErrorBoundary>
      </main>
      {panelOpen && (
        <aside
          aria-label={CHAT_AREA}
          className="flex h-full shrink"
          style={{ width: column.width, minWidth: CHAT_PANEL_MIN_WIDTH }}
          data-testid="chat-column"
        >
          <div
            role="separator"
            aria-orientation="vertical"
            title={RESIZE_TIP}
            onMouseDown={column.onHandleMouseDown}
            className={`w-1 shrink-0 cursor-col-resize hover:bg-accent ${column.dragging ? "bg-accent" : "bg-line"}`}
          />
          <div className="min-w-0 flex-1">
            <ErrorBoundary area={CHAT_AREA}>
              <ChatPanel onClose={closePanel} onSignOut={signOut} />
            </ErrorBoundary>
          </div>
        </aside>
      )}
      {!panelOpen && (
        <button
          type="button"
          title={OPEN_CHAT_TIP}
          aria-label={OPEN_CHAT_TIP}
          onClick={() => usePanelStore.getState().setPanelOpen(true)}
          className="fixed bottom-4 right-4 z-40 flex h-12 w-12 items-center justify-center rounded-full bg-accent text-fg-on-accent shadow-lg hover:bg-accent-hover"
        >
          <MessageCircle size={20} />
        </button>
      )}
      <UpdateBanner />
      <ExtensionPairingDialog />
    </div>
  );
}
