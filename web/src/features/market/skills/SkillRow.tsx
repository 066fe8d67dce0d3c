import { InitialsAvatar } from "../InitialsAvatar";
import { ListRow, PillButton } from "../ItemList";
import type { CatalogItem } from "../../../lib/api/types";

interface Props {
  item: CatalogItem;
  installed: boolean;
  busy: boolean;
  onOpen(): void;
  onInstall(item: CatalogItem): void;
}

const INSTALLED = "Installed";
/** The installed pill's name starts with what it shows, so a voice command naming it reaches it. */
const installedLabel = (name: string) => `${INSTALLED} — ${name} is in your library`;

export function SkillRow({ item, installed, busy, onOpen, onInstall }: Props) {
  const name = item.display_name;
  return (
    <ListRow
      avatar={<InitialsAvatar label={name} colourKey={item.name} />}
      title={name}
      description={item.description}
      onOpen={onOpen}
      action={
        installed ? (
          <PillButton
            label={INSTALLED}
            ariaLabel={installedLabel(name)}
            tone="border border-success-line bg-success-bg text-success disabled:cursor-default"
            disabled
          />
        ) : (
          <PillButton
            label="Install"
            ariaLabel={`Install ${name}`}
            tone="bg-accent text-fg-on-accent hover:bg-accent-hover disabled:cursor-wait"
            busy={busy}
            onClick={() => onInstall(item)}
          />
        )
      }
    />
  );
}
