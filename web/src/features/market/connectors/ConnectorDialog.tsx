import type { Connector } from "../../../lib/api/types";
import { Chip, DetailDialog, DialogSection, Points } from "../DetailDialog";
import { ConnectorLogo } from "./ConnectorLogo";
import {
  categoryLabel,
  descriptionLabel,
  expectations,
  setupOf,
  STATUS_LOOKS,
  statusOf,
} from "./connectorPresentation";
import { SetupBars } from "./SetupBars";

const ACTIVE_NOTE = "Connected — its tools appear to your agents through the gateway.";
const PENDING_NOTE = "Authorization started — finish consent in your browser, then return here.";
const CONNECT_NOTE = "Enables for all your agents, local and remote.";

interface Props {
  connector: Connector;
  busy: boolean;
  onClose(): void;
  onConnect(): void;
  onDisconnect(): void;
}

const button = "rounded-md px-4 py-1.5 text-sm font-medium disabled:cursor-wait disabled:opacity-60";

export function ConnectorDialog({ connector, busy, onClose, onConnect, onDisconnect }: Props) {
  const status = statusOf(connector);
  const look = STATUS_LOOKS[status];
  const setup = setupOf(connector);
  const name = connector.display_name;
  return (
    <DetailDialog
      title={name}
      avatar={<ConnectorLogo connector={connector} size={44} />}
      chips={
        <>
          <Chip tone="border-cat-lightblue/40 text-cat-lightblue">{categoryLabel(connector)}</Chip>
          <Chip tone={look.chipTone}>{look.chip}</Chip>
        </>
      }
      onClose={onClose}
      footer={
        <>
          {status === "active" ? (
            <button
              type="button"
              disabled={busy}
              onClick={onDisconnect}
              className={`${button} border border-line text-fg hover:bg-surface-hover`}
            >
              {busy ? "Working…" : "Disconnect"}
            </button>
          ) : (
            <button
              type="button"
              disabled={busy}
              onClick={onConnect}
              className={`${button} bg-accent text-fg-on-accent hover:bg-accent-hover`}
            >
              {busy ? "Opening…" : status === "pending" ? "Resume connecting →" : `Connect ${name} →`}
            </button>
          )}
          <p className="text-xs text-fg-muted">
            {status === "active" ? ACTIVE_NOTE : status === "pending" ? PENDING_NOTE : CONNECT_NOTE}
          </p>
        </>
      }
    >
      <DialogSection caption="Description">
        <p>{descriptionLabel(connector)}</p>
      </DialogSection>
      <DialogSection caption="Setup">
        <span className="flex items-center gap-2">
          <SetupBars filled={setup.bars} />
          {setup.label}
        </span>
      </DialogSection>
      <DialogSection caption={`What to expect when you connect ${name}`}>
        <Points points={expectations(connector)} />
      </DialogSection>
    </DetailDialog>
  );
}
