import { InitialsAvatar } from "../InitialsAvatar";
import { ListRow, PillButton } from "../ItemList";
import type { CatalogItem } from "../../../lib/api/types";

interface Props {
  item: CatalogItem;
  busy: boolean;
  loaded: boolean;
  onOpen(): void;
  onStart(): void;
}

export function RoleRow({ item, busy, loaded, onOpen, onStart }: Props) {
  return (
    <ListRow
      avatar={<InitialsAvatar label={item.display_name} colourKey={item.name} />}
      title={item.display_name}
      badge={
        loaded && (
          <span className="rounded border border-success-line bg-success-bg px-1.5 text-[10px] text-success">
            loaded
          </span>
        )
      }
      description={item.description}
      onOpen={onOpen}
      action={
        <PillButton
          label="Start"
          ariaLabel={`Start an agent with the ${item.display_name} role`}
          tone="bg-accent text-fg-on-accent hover:bg-accent-hover disabled:cursor-wait"
          busy={busy}
          onClick={onStart}
        />
      }
    />
  );
}
