import { AuthorLink } from "../AuthorLink";
import { Chip, ChipRow, DetailDialog, DialogSection, Points } from "../DetailDialog";
import { InitialsAvatar } from "../InitialsAvatar";
import { humanise } from "../labels";
import { skillTags } from "./skillTags";
import type { CatalogItem } from "../../../lib/api/types";

const INSTALL_POINTS = [
  "It is installed into your local agent's workspace and published to your skill library.",
  "Every one of your agents picks it up at the start of its next run, local and remote.",
  "The agent decides when the skill is relevant; you don't have to invoke it by name.",
] as const;
const IN_LIBRARY_LINE = "In your skill library ✓";
const SYNCED_NOTE = "Synced to all of your agents.";
const ADDS_NOTE = "Adds to your skill library — your agents pick it up on their next run.";

interface Props {
  item: CatalogItem;
  installed: boolean;
  busy: boolean;
  onClose(): void;
  onInstall(item: CatalogItem): void;
}

export function SkillDialog({ item, installed, busy, onClose, onInstall }: Props) {
  const name = item.display_name;
  const tags = skillTags(item);
  return (
    <DetailDialog
      title={name}
      avatar={<InitialsAvatar label={name} colourKey={item.name} size={44} />}
      chips={
        <>
          {tags.slice(0, 2).map((t, i) => (
            <Chip key={`${i}-${t}`} tone="border-cat-sand/40 text-cat-sand">
              {humanise(t)}
            </Chip>
          ))}
          <span className="text-[11px] text-fg-muted">v{item.version}</span>
          {installed && <Chip tone="border-success-line bg-success-bg text-success">In your library</Chip>}
        </>
      }
      onClose={onClose}
      footer={
        <>
          {installed ? (
            <p className="text-sm font-medium text-success">{IN_LIBRARY_LINE}</p>
          ) : (
            <button
              type="button"
              disabled={busy}
              onClick={() => onInstall(item)}
              className="rounded-md bg-accent px-4 py-1.5 text-sm font-medium text-fg-on-accent hover:bg-accent-hover disabled:cursor-wait disabled:opacity-60"
            >
              {busy ? "Installing…" : `Install ${name} →`}
            </button>
          )}
          <p className="text-xs text-fg-muted">{installed ? SYNCED_NOTE : ADDS_NOTE}</p>
        </>
      }
    >
      <DialogSection caption="Description">
        <p className="whitespace-pre-line">{item.long_description || item.description}</p>
      </DialogSection>
      <DialogSection caption={`What to expect when you install ${name}`}>
        <Points points={INSTALL_POINTS} />
      </DialogSection>
      {item.changelog !== null && (
        <DialogSection caption="Changelog">
          <p className="whitespace-pre-line">{item.changelog}</p>
        </DialogSection>
      )}
      {tags.length > 0 && <ChipRow entries={tags} tone="border-line text-fg-muted" />}
      {item.author !== null && (
        <p className="text-xs text-fg-muted">
          <AuthorLink author={item.author} url={item.author_url} />
        </p>
      )}
    </DetailDialog>
  );
}
