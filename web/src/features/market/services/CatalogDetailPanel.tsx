import { useEffect, useRef } from "react";
import { CloseButton } from "../../../components/CloseButton";
import { useFocusReturn } from "../../../components/useFocusReturn";
import type { CatalogItem, InstalledService } from "../../../lib/api/types";
import type { DaemonMcpState, DaemonRoleState } from "../../../lib/daemon/records";
import { AuthorLink } from "../AuthorLink";
import { shortCount, starsOf } from "../labels";
import { RoleRemoteStart } from "../roles/RoleRemoteStart";
import { typeColour } from "./catalogGrid";

const TRANSPORT_LABEL = "Transport: ";
const REMOTE_NOTE = "Remote service — available to both local and remote agents.";
const LOCAL_NOTE = "Local service — runs over stdio, usable only by local agents.";
const REMOTE_ENABLED_NOTE = "Enabled — your local and remote agents connect this each run.";
const REMOTE_DISABLED_NOTE = "Enable to make this available to your local and remote agents.";
const INSTALLED_LINE = "Installed ✓";

interface Props {
  item: CatalogItem;
  installed: boolean;
  installing: boolean;
  serviceState: DaemonMcpState | undefined;
  roleState: DaemonRoleState | undefined;
  remoteState: InstalledService | undefined;
  remoteBusy: boolean;
  onClose(): void;
  onInstall(item: CatalogItem): void;
  onToggleService(state: DaemonMcpState): void;
  onToggleRole(item: CatalogItem, state: DaemonRoleState): void;
  onEnableRemote(item: CatalogItem): void;
  onDisableRemote(item: CatalogItem, installationId: string): void;
}

const mainButton = "w-full rounded-md px-3 py-1.5 text-sm font-medium disabled:cursor-wait disabled:opacity-60";
const accentButton = `${mainButton} bg-accent text-fg-on-accent hover:bg-accent-hover`;
const outlineButton = `${mainButton} border border-line text-fg hover:bg-surface-hover`;

/** The MCPs tab's panel at the right: the selected item in full and the actions that fit it. */
export function CatalogDetailPanel(props: Props) {
  const { item, installed, installing, remoteState, remoteBusy, onClose } = props;
  const colour = typeColour(item.type);
  const remote = item.service_scope === "remote";
  const bundledSkills = item.bundled?.skills ?? [];
  const bundledServices = item.bundled?.services ?? [];
  const panel = useRef<HTMLElement>(null);
  // The keyboard follows the item into the panel, and back to its card when the panel closes.
  useFocusReturn(panel);
  useEffect(() => panel.current?.focus({ preventScroll: true }), [item.id]);
  return (
    <aside
      ref={panel}
      tabIndex={-1}
      aria-label={item.display_name}
      data-testid="catalog-detail"
      onKeyDown={(e) => {
        if (e.key === "Escape") onClose();
      }}
      // Beside the grid where the page has room for both; over it, at the right, where it has not (the page
      // beside the open chat column), never wider than the page.
      className="absolute inset-y-0 right-0 z-10 flex w-80 max-w-full flex-col border-l border-line bg-surface-raised shadow-xl @min-[40rem]:static @min-[40rem]:z-auto @min-[40rem]:h-full @min-[40rem]:shrink-0 @min-[40rem]:shadow-none"
    >
      <div className="flex items-center gap-2 border-b border-line px-4 py-3">
        <h2 className="min-w-0 flex-1 truncate text-sm font-semibold text-fg">{item.display_name}</h2>
        {/* Bordered: over the grid in a narrow page, it is the way back to the catalog. */}
        <CloseButton onClick={onClose} className="border border-line py-0.5" />
      </div>

      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 py-3 text-sm">
        <div className="flex items-center justify-between gap-2">
          <span
            className="rounded border px-1.5 py-0.5 text-[11px]"
            style={{ color: colour, borderColor: `${colour}66` }}
          >
            {item.type}
            {item.type === "service" && ` · ${remote ? "remote" : "local"}`}
          </span>
          <span className="text-[11px] text-fg-muted">
            {item.rating !== null && (
              <>
                <span className="text-warn">{starsOf(item.rating)}</span> {item.rating.toFixed(1)} ·{" "}
              </>
            )}
            {`${shortCount(item.install_count)} installs`}
          </span>
        </div>
        <div className="flex gap-3 text-xs text-fg-muted">
          <AuthorLink author={item.author} url={item.author_url} />
          <span>v{item.version}</span>
        </div>
        <p className="whitespace-pre-line text-fg-secondary">{item.long_description || item.description}</p>
        {item.type === "service" && (
          <div className="rounded-md bg-surface-sunken p-2.5 text-xs text-fg-muted">
            <p>
              {TRANSPORT_LABEL}
              <span className="text-fg">{item.transport ?? "—"}</span>
            </p>
            <p className="mt-1">{remote ? REMOTE_NOTE : LOCAL_NOTE}</p>
          </div>
        )}
        <ChipList caption="Includes Skills" entries={bundledSkills} />
        <ChipList caption="Includes Services" entries={bundledServices} />
        {item.tags.length > 0 && (
          <div className="flex flex-wrap gap-1">
            {item.tags.map((t, i) => (
              <span key={`${i}-${t}`} className="rounded bg-surface-sunken px-1.5 py-0.5 text-[11px] text-fg-muted">
                {t}
              </span>
            ))}
          </div>
        )}
        {item.changelog !== null && (
          <div>
            <h3 className="mb-1 text-xs font-semibold text-fg">Changelog</h3>
            <p className="whitespace-pre-line text-xs text-fg-muted">{item.changelog}</p>
          </div>
        )}
      </div>

      <div className="flex flex-col gap-2 border-t border-line px-4 py-3">
        <PanelActions {...props} />
        {!remote && installed && <p className="text-center text-sm text-success">{INSTALLED_LINE}</p>}
        {!remote && !installed && (
          <button type="button" disabled={installing} onClick={() => props.onInstall(item)} className={accentButton}>
            {installing ? "Installing…" : "Install"}
          </button>
        )}
        {remote && (
          <>
            <button
              type="button"
              disabled={remoteBusy}
              onClick={() => (remoteState ? props.onDisableRemote(item, remoteState.id) : props.onEnableRemote(item))}
              className={remoteState ? outlineButton : accentButton}
            >
              {remoteBusy ? "Saving…" : remoteState ? "Disable" : "Enable"}
            </button>
            <p className="text-center text-xs text-fg-muted">
              {remoteState ? REMOTE_ENABLED_NOTE : REMOTE_DISABLED_NOTE}
            </p>
          </>
        )}
      </div>
    </aside>
  );
}

/** The daemon toggles and the remote start, shown above the install or enable button. */
function PanelActions({ item, installed, serviceState, roleState, onToggleService, onToggleRole }: Props) {
  return (
    <>
      {item.type === "service" && installed && serviceState && (
        <button type="button" onClick={() => onToggleService(serviceState)} className={outlineButton}>
          {serviceState.enabled ? "Disable" : "Enable"}
        </button>
      )}
      {item.type === "role" && installed && roleState && (
        <button type="button" onClick={() => onToggleRole(item, roleState)} className={outlineButton}>
          {roleState.active ? "Unload Role" : "Load Role"}
        </button>
      )}
      {item.type === "role" && <RoleRemoteStart key={item.id} item={item} />}
    </>
  );
}

function ChipList({ caption, entries }: { caption: string; entries: readonly string[] }) {
  if (entries.length === 0) return null;
  return (
    <div>
      <h3 className="mb-1 text-xs font-semibold text-fg">{caption}</h3>
      <div className="flex flex-wrap gap-1">
        {entries.map((e, i) => (
          <span key={`${i}-${e}`} className="rounded border border-line px-1.5 py-0.5 text-[11px] text-fg-secondary">
            {e}
          </span>
        ))}
      </div>
    </div>
  );
}
