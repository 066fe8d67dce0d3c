import type { SkillManifestEntry } from "../../../lib/api/types";
import { formatBytes } from "../../../lib/format/bytes";
import { EmptyState, emptyText } from "../EmptyState";
import { InitialsAvatar } from "../InitialsAvatar";
import { ItemList, ListRow } from "../ItemList";
import { matchesQuery } from "../search";

const NO_LIBRARY_SKILLS = "No skills yet — skills your agents create are synced here.";
const NO_LIBRARY_MATCHES = "No skills match your search.";
const NO_DESCRIPTION = "No description";

/** The user's skill library in manifest order; the search is lower-cased but not trimmed. */
export function SkillLibrary({ entries, search }: { entries: readonly SkillManifestEntry[]; search: string }) {
  const query = search.toLowerCase();
  const shown = entries.filter((e) => matchesQuery(query, [e.name, e.description]));
  if (shown.length === 0) {
    return <EmptyState glyph="✦" text={emptyText(entries.length, NO_LIBRARY_SKILLS, NO_LIBRARY_MATCHES)} />;
  }
  return (
    <ItemList label="My Skills">
      {shown.map((entry) => (
        <SkillLibraryRow key={entry.name} item={entry} />
      ))}
    </ItemList>
  );
}

function SkillLibraryRow({ item }: { item: SkillManifestEntry }) {
  return (
    <ListRow
      avatar={<InitialsAvatar label={item.name} />}
      title={item.name}
      description={item.description || NO_DESCRIPTION}
      aside={
        <span className="shrink-0 text-right text-[11px] text-fg-muted">
          <span className="block">v{item.version}</span>
          <span className="block" title={item.updated_at}>
            {`${formatBytes(item.size)} · ${item.updated_at.slice(0, 10)}`}
          </span>
        </span>
      }
    />
  );
}
