import { ErrorLine } from "../../../components/ErrorBanner";
import type { DaemonRoleState } from "../../../lib/daemon/records";
import { AuthorLink } from "../AuthorLink";
import { Chip, ChipRow, DetailDialog, DialogSection, Points } from "../DetailDialog";
import { InitialsAvatar } from "../InitialsAvatar";
import { humanise } from "../labels";
import { divisionOf } from "./roleDivision";
import { quotaSentence, type QuotaPrompt } from "./roleStart";
import type { CatalogItem } from "../../../lib/api/types";

const TWO_WAYS_POINTS = [
  "Start a remote agent wearing it — a new agent, this role's instructions in its system prompt, opened in the chat panel.",
  "Or install it and load it onto your local agent, which changes how the agent you already have behaves.",
  "A remote agent runs until you stop it; beyond your plan's free allowance it bills by the hour.",
] as const;

interface Props {
  item: CatalogItem;
  busy: boolean;
  installing: boolean;
  installed: boolean;
  roleState: DaemonRoleState | undefined;
  error: string | null;
  /** The question before a start that may cost credits, while it is asked. */
  quota: QuotaPrompt | null;
  onClose(): void;
  onStart(): void;
  onConfirm(): void;
  onCancelConfirm(): void;
  onInstall(): void;
  onToggleRole(state: DaemonRoleState): void;
}

const button = "rounded-md px-4 py-1.5 text-sm font-medium disabled:cursor-wait disabled:opacity-60";
const accent = `${button} bg-accent text-fg-on-accent hover:bg-accent-hover`;
const outline = `${button} border border-line text-fg hover:bg-surface-hover`;

export function RoleDialog(props: Props) {
  const { item, busy, installing, installed, roleState, error, quota, onClose } = props;
  const name = item.display_name;
  const skills = item.bundled?.skills ?? [];
  const services = item.bundled?.services ?? [];
  return (
    <DetailDialog
      title={name}
      avatar={<InitialsAvatar label={name} colourKey={item.name} size={44} />}
      chips={
        <>
          <Chip tone="border-cat-purple/40 bg-cat-purple-bg text-cat-purple">{humanise(divisionOf(item))}</Chip>
          <span className="text-[11px] text-fg-muted">v{item.version}</span>
        </>
      }
      onClose={onClose}
      footer={
        <>
          {quota !== null ? (
            <>
              <p className="text-center text-sm text-fg-secondary">{quotaSentence(quota)}</p>
              <div className="flex gap-2">
                <button type="button" onClick={props.onCancelConfirm} className={outline}>
                  Cancel
                </button>
                <button type="button" disabled={busy} onClick={props.onConfirm} className={accent}>
                  {busy ? "Starting…" : "Start anyway"}
                </button>
              </div>
            </>
          ) : (
            <>
              <button type="button" disabled={busy} onClick={props.onStart} className={accent}>
                {busy ? "Starting…" : `Start a remote agent as ${name} →`}
              </button>
              {installed && roleState ? (
                <button type="button" onClick={() => props.onToggleRole(roleState)} className={outline}>
                  {roleState.active ? "Unload from local agent" : "Load onto local agent"}
                </button>
              ) : (
                <button type="button" disabled={installing} onClick={props.onInstall} className={outline}>
                  {installing ? "Installing…" : "Install for local agent"}
                </button>
              )}
            </>
          )}
          {error !== null && <ErrorLine message={error} />}
        </>
      }
    >
      <DialogSection caption="Description">
        <p className="whitespace-pre-line">{item.long_description || item.description}</p>
      </DialogSection>
      {skills.length > 0 && (
        <DialogSection caption="Includes skills">
          <ChipRow entries={skills} tone="border-cat-sand/40 text-cat-sand" />
        </DialogSection>
      )}
      {services.length > 0 && (
        <DialogSection caption="Includes services">
          <ChipRow entries={services} tone="border-cat-lightblue/40 text-cat-lightblue" />
        </DialogSection>
      )}
      <DialogSection caption={`Two ways to use ${name}`}>
        <Points points={TWO_WAYS_POINTS} />
      </DialogSection>
      {item.author !== null && (
        <p className="text-xs text-fg-muted">
          <AuthorLink author={item.author} url={item.author_url} />
        </p>
      )}
    </DetailDialog>
  );
}
