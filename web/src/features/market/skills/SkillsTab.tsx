import { useMemo, useState } from "react";
import { CategoryFilter } from "../CategoryFilter";
import { useCategoryFilter } from "../useCategoryFilter";
import { EmptyState, emptyText } from "../EmptyState";
import { ItemList } from "../ItemList";
import { humanise } from "../labels";
import { byDisplayName, matchesQuery, trimmedQuery } from "../search";
import { TabHeader } from "../TabHeader";
import { SkillDialog } from "./SkillDialog";
import { SkillRow } from "./SkillRow";
import { skillTags } from "./skillTags";
import type { CatalogItem } from "../../../lib/api/types";

const SKILLS_SENTENCE =
  "Install once and every one of your agents gains the skill on its next run — the agent decides when it's relevant.";
const NO_SKILLS = "No skills in the catalog yet.";
const NO_SKILL_MATCHES = "No skills match your search.";

interface Props {
  items: readonly CatalogItem[];
  search: string;
  isInstalled(item: CatalogItem): boolean;
  /** Ids of the items whose local install runs. */
  busy: ReadonlySet<string>;
  onInstall(item: CatalogItem): void;
}

/** The skill catalog: install a skill into the local agent's workspace and the user's library. */
export function SkillsTab({ items, search, isInstalled, busy, onInstall }: Props) {
  const [openName, setOpenName] = useState<string | null>(null);
  const searched = useMemo(() => {
    const query = trimmedQuery(search);
    return items.filter((i) => matchesQuery(query, [i.display_name, i.description, i.author, ...i.tags]));
  }, [items, search]);
  const filter = useCategoryFilter(searched, skillTags, humanise);
  const rows = [...filter.rows].sort(byDisplayName);
  const installedCount = items.filter(isInstalled).length;
  const open = openName === null ? undefined : items.find((i) => i.name === openName);

  return (
    <div className="flex flex-col gap-3">
      <TabHeader
        sentence={SKILLS_SENTENCE}
        shown={{ count: rows.length, noun: "skill" }}
        extra={installedCount > 0 && <span className="text-success">{` · ${installedCount} installed`}</span>}
      />
      <CategoryFilter id="skill-tag" label="Filter by category" allLabel="All categories" filter={filter} />
      {rows.length === 0 ? (
        <EmptyState glyph="✦" text={emptyText(items.length, NO_SKILLS, NO_SKILL_MATCHES)} />
      ) : (
        <ItemList label="Skills">
          {rows.map((item) => (
            <SkillRow
              key={item.id}
              item={item}
              installed={isInstalled(item)}
              busy={busy.has(item.id)}
              onOpen={() => setOpenName(item.name)}
              onInstall={onInstall}
            />
          ))}
        </ItemList>
      )}
      {open !== undefined && (
        <SkillDialog
          item={open}
          installed={isInstalled(open)}
          busy={busy.has(open.id)}
          onClose={() => setOpenName(null)}
          onInstall={onInstall}
        />
      )}
    </div>
  );
}
