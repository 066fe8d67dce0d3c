import { useState } from "react";
import { X } from "lucide-react";
import { Modal } from "../../components/Modal";
import { useBusyAction } from "../../components/useBusyAction";
import { readBrowserHeadless, readLocalAgentId } from "../../lib/settings/storedKeys";
import { FIELDS_REQUIRED, missingFields, relogin, signOutOfGateway, switchBrowserWindow } from "./settingsActions";

const SETTINGS_TITLE = "Settings";
const RELOGIN = "Re-login to gateway";
const SIGNING_IN = "Signing in…";
const SHOW_BROWSER = "Show browser window";
const HEADLESS_LINE = "Headless — runs hidden in the background";
const VISIBLE_LINE = "Visible — watch the agent and step in (e.g. log in)";
const RESTARTING = "Restarting browser… reconnecting the agent.";
const DAEMON_NOTE =
  "Each agent runs as its own local daemon process, started from the agent's action menu on the Overview page.";
const SIGN_OUT = "Sign out";
const CLOSE = "Close";

const CAPTION = "text-[10px] font-semibold uppercase tracking-widest text-fg-faint";
const FIELD =
  "w-full rounded-md border border-line bg-surface-input px-2.5 py-1.5 text-sm text-fg placeholder:text-fg-subtle focus:ring-1 focus:ring-accent";

export interface SettingsDialogProps {
  onClose(): void;
  onSignOut(): void;
}

/** The chat panel's settings sheet: re-login, the agent's browser window, sign-out. */
export function SettingsDialog({ onClose, onSignOut }: SettingsDialogProps) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const login = useBusyAction();
  const [headless, setHeadless] = useState(readBrowserHeadless);
  const browserSwitch = useBusyAction();
  const { busy, error } = login;
  const { busy: restarting, error: switchError } = browserSwitch;

  const submitRelogin = async () => {
    if (missingFields(email, password)) {
      login.setError(FIELDS_REQUIRED);
      return;
    }
    const signedIn = await login.run(async () => {
      const failure = await relogin(email, password);
      if (failure !== null) throw new Error(failure);
    });
    if (signedIn) {
      setEmail("");
      setPassword("");
    }
  };

  const toggleBrowser = async () => {
    const agentId = readLocalAgentId();
    if (agentId === null || restarting) return;
    const wanted = !headless;
    setHeadless(wanted);
    await browserSwitch.run(async () => {
      const failure = await switchBrowserWindow(agentId, wanted);
      if (failure === null) return;
      setHeadless(!wanted);
      throw new Error(failure);
    });
  };

  const signOut = () => {
    signOutOfGateway();
    onClose();
    onSignOut();
  };

  return (
    <Modal onCancel={onClose} className="absolute inset-0 z-30 flex flex-col bg-surface" label={SETTINGS_TITLE}>
      <div className="flex items-center justify-between border-b border-line px-3 py-2">
        <span className="text-sm font-medium text-fg">{SETTINGS_TITLE}</span>
        <button
          type="button"
          title={CLOSE}
          aria-label={CLOSE}
          onClick={onClose}
          className="rounded p-0.5 text-fg-muted hover:bg-surface-hover hover:text-fg"
        >
          <X size={14} />
        </button>
      </div>

      <div className="flex flex-1 flex-col gap-5 overflow-y-auto p-4">
        <section className="flex flex-col gap-2">
          <div className={CAPTION}>Gateway</div>
          {/* Enter in a field submits nothing: only the button signs in. */}
          <label className="flex flex-col gap-1 text-xs text-fg-muted">
            Email
            <input
              type="email"
              autoComplete="username"
              placeholder="you@example.com"
              className={FIELD}
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
          <label className="flex flex-col gap-1 text-xs text-fg-muted">
            Password
            <input
              type="password"
              autoComplete="current-password"
              placeholder="••••••••"
              className={FIELD}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          {error !== null && (
            <p role="alert" className="text-xs text-danger">
              {error}
            </p>
          )}
          <div className="flex justify-end">
            <button
              type="button"
              disabled={busy}
              onClick={() => void submitRelogin()}
              className="rounded-md bg-accent px-3 py-1.5 text-xs font-medium text-fg-on-accent hover:bg-accent-hover disabled:opacity-60"
            >
              {busy ? SIGNING_IN : RELOGIN}
            </button>
          </div>
        </section>

        <section className="flex flex-col gap-2">
          <div className={CAPTION}>Browser</div>
          <button
            type="button"
            role="switch"
            aria-checked={!headless}
            disabled={restarting}
            onClick={() => void toggleBrowser()}
            className="flex w-full items-center gap-3 rounded-md border border-line bg-surface-raised px-3 py-2 text-left disabled:opacity-50"
          >
            <span className="flex-1">
              <span className="block text-xs text-fg">{SHOW_BROWSER}</span>
              <span className="block text-[10px] text-fg-muted">{headless ? HEADLESS_LINE : VISIBLE_LINE}</span>
            </span>
            <span
              className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${
                headless ? "bg-surface-active" : "bg-accent"
              }`}
              data-testid="browser-switch-track"
            >
              <span
                className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all ${
                  headless ? "left-0.5" : "left-[18px]"
                }`}
              />
            </span>
          </button>
          {restarting && <p className="text-[10px] text-fg-muted">{RESTARTING}</p>}
          {switchError !== null && (
            <p role="alert" className="text-xs text-danger">
              ⚠ {switchError}
            </p>
          )}
          <p className="text-[10px] text-fg-faint">{DAEMON_NOTE}</p>
        </section>
      </div>

      <div className="flex items-center justify-between border-t border-line px-4 py-2 text-xs">
        <button type="button" onClick={signOut} className="text-danger hover:text-danger-hover">
          {SIGN_OUT}
        </button>
        <button type="button" onClick={onClose} className="text-fg-muted hover:text-fg">
          {CLOSE}
        </button>
      </div>
    </Modal>
  );
}
