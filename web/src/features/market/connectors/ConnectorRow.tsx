import type { Connector } from "../../../lib/api/types";
import { ListRow, PillButton } from "../ItemList";
import { ConnectorLogo } from "./ConnectorLogo";
import { descriptionLabel, STATUS_LOOKS, statusOf } from "./connectorPresentation";

interface Props {
  connector: Connector;
  busy: boolean;
  onOpen(): void;
  /** The row button: opens the dialog of an active connector, connects any other. */
  onAction(): void;
}

export function ConnectorRow({ connector, busy, onOpen, onAction }: Props) {
  const look = STATUS_LOOKS[statusOf(connector)];
  return (
    <ListRow
      avatar={<ConnectorLogo connector={connector} />}
      title={connector.display_name}
      description={descriptionLabel(connector)}
      onOpen={onOpen}
      action={
        <PillButton
          label={look.button}
          ariaLabel={`${look.button} ${connector.display_name}`}
          tone={`${look.buttonTone} disabled:cursor-wait`}
          busy={busy}
          onClick={onAction}
        />
      }
    />
  );
}
