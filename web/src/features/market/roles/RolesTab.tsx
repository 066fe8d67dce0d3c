import { useMemo, useState } from "react";
import { ErrorLine } from "../../../components/ErrorBanner";
import type { DaemonRoleState } from "../../../lib/daemon/records";
import { CategoryFilter } from "../CategoryFilter";
import { useCategoryFilter } from "../useCategoryFilter";
import { EmptyState, emptyText } from "../EmptyState";
import { errorText } from "../../../lib/format/errorText";
import { ItemList } from "../ItemList";
import { humanise } from "../labels";
import { byDisplayName, matchesQuery, trimmedQuery } from "../search";
import { TabHeader } from "../TabHeader";
import { useBusySet } from "../useBusySet";
import { divisionOf } from "./roleDivision";
import { RoleDialog } from "./RoleDialog";
import { RoleRow } from "./RoleRow";
import { promptBeforeStart, startRoleAgent, type QuotaPrompt } from "./roleStart";
import type { CatalogItem } from "../../../lib/api/types";

const ROLES_SENTENCE =
  "Start an agent that thinks like a specialist — a role writes its instructions into the agent's system prompt.";
const NO_ROLES = "No roles in the catalog yet.";
const NO_ROLE_MATCHES = "No roles match your search.";

interface Props {
  items: readonly CatalogItem[];
  search: string;
  installedRoles: readonly DaemonRoleState[];
  isInstalled(item: CatalogItem): boolean;
  /** Ids of the items whose local install runs. */
  installing: ReadonlySet<string>;
  onInstall(item: CatalogItem): void;
  onToggleRole(item: CatalogItem, state: DaemonRoleState): void;
}

const divisionKeys = (item: CatalogItem) => [divisionOf(item)];

/** The role catalog: start a remote agent wearing a role, or install and load it on the local agent. */
export function RolesTab({ items, search, installedRoles, isInstalled, installing, onInstall, onToggleRole }: Props) {
  const [openName, setOpenName] = useState<string | null>(null);
  const starts = useBusySet();
  const [error, setError] = useState<string | null>(null);
  const [quota, setQuota] = useState<QuotaPrompt | null>(null);

  const searched = useMemo(() => {
    const query = trimmedQuery(search);
    return items.filter((i) => matchesQuery(query, [i.display_name, i.description, ...i.tags]));
  }, [items, search]);
  const filter = useCategoryFilter(searched, divisionKeys, humanise);
  const rows = [...filter.rows].sort(byDisplayName);
  const roleStateOf = (item: CatalogItem) => installedRoles.find((r) => r.name === item.name);

  /** From the first click until the start ends, the role's Start buttons are disabled. */
  const start = async (item: CatalogItem, checkFirst: boolean) => {
    if (!starts.begin(item.name)) return;
    setError(null);
    try {
      if (checkFirst) {
        const over = await promptBeforeStart();
        if (over !== null) {
          setOpenName(item.name);
          setQuota(over);
          return;
        }
      }
      await startRoleAgent(item);
      setQuota(null);
      setOpenName(null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      starts.end(item.name);
    }
  };

  const closeDialog = () => {
    setOpenName(null);
    setQuota(null);
    setError(null);
  };

  const open = openName === null ? undefined : items.find((i) => i.name === openName);
  return (
    <div className="flex flex-col gap-3">
      <TabHeader sentence={ROLES_SENTENCE} shown={{ count: rows.length, noun: "role" }} />
      <CategoryFilter id="role-division" label="Filter by division" allLabel="All divisions" filter={filter} />
      {/* A start from a row has no dialog to show its failure in. */}
      {error !== null && open === undefined && <ErrorLine message={error} />}
      {rows.length === 0 ? (
        <EmptyState glyph="⊕" text={emptyText(items.length, NO_ROLES, NO_ROLE_MATCHES)} />
      ) : (
        <ItemList label="Roles">
          {rows.map((item) => (
            <RoleRow
              key={item.id}
              item={item}
              busy={starts.busy.has(item.name)}
              loaded={roleStateOf(item)?.active === true}
              onOpen={() => setOpenName(item.name)}
              onStart={() => void start(item, true)}
            />
          ))}
        </ItemList>
      )}
      {open !== undefined && (
        <RoleDialog
          item={open}
          busy={starts.busy.has(open.name)}
          installing={installing.has(open.id)}
          installed={isInstalled(open)}
          roleState={roleStateOf(open)}
          error={error}
          quota={quota}
          onClose={closeDialog}
          onStart={() => void start(open, true)}
          onConfirm={() => void start(open, false)}
          onCancelConfirm={() => setQuota(null)}
          onInstall={() => onInstall(open)}
          onToggleRole={(state) => onToggleRole(open, state)}
        />
      )}
    </div>
  );
}
