import { useEffect, useMemo, useState } from "react";
import type { Connector } from "../../../lib/api/types";
import { CategoryFilter } from "../CategoryFilter";
import { useCategoryFilter } from "../useCategoryFilter";
import { EmptyState, emptyText } from "../EmptyState";
import { ErrorBox } from "../ErrorBox";
import { ItemList } from "../ItemList";
import { byDisplayName, matchesQuery, trimmedQuery } from "../search";
import { TabHeader } from "../TabHeader";
import { ConnectorDialog } from "./ConnectorDialog";
import { categoryLabel, descriptionLabel, statusOf } from "./connectorPresentation";
import { ConnectorRow } from "./ConnectorRow";
import { connect, disconnect, retryConnectors, startConnectors, stopConnectors } from "./connectorsController";
import { useConnectorsStore } from "./connectorsStore";

const CONNECTORS_SENTENCE =
  "Connect once and the tools become available to all of your agents — the vendor credential stays in the gateway.";
const LOADING_CONNECTORS = "Loading connectors…";
const CONNECTORS_ERROR = "Could not load connectors";
const NO_CONNECTORS = "No connectors available yet.";
const NO_CONNECTOR_MATCHES = "No connectors match your search.";

const categoryKeys = (c: Connector) => [categoryLabel(c)];
const asIs = (label: string) => label;

/** Connector services of the connector gateway: connect with the vendor's consent, disconnect. */
export function ConnectorsTab({ search }: { search: string }) {
  useEffect(() => {
    startConnectors();
    return stopConnectors;
  }, []);
  const { connectors, loading, error, busy } = useConnectorsStore();
  const [openName, setOpenName] = useState<string | null>(null);

  const searched = useMemo(() => {
    const query = trimmedQuery(search);
    return connectors.filter((c) =>
      matchesQuery(query, [c.display_name, c.name, categoryLabel(c), descriptionLabel(c)]),
    );
  }, [connectors, search]);
  const filter = useCategoryFilter(searched, categoryKeys, asIs);
  const rows = [...filter.rows].sort(byDisplayName);
  const connected = connectors.filter((c) => statusOf(c) === "active").length;
  // The dialog follows every reload; while the list lacks the connector, no dialog is shown.
  const open = openName === null ? undefined : connectors.find((c) => c.name === openName);
  const ready = !loading && error === null;

  return (
    <div className="flex flex-col gap-3">
      <TabHeader
        sentence={CONNECTORS_SENTENCE}
        shown={ready ? { count: rows.length, noun: "app" } : undefined}
        extra={connected > 0 && <span className="text-success">{` · ${connected} connected`}</span>}
      />
      <CategoryFilter id="connector-category" label="Filter by category" allLabel="All categories" filter={filter} />
      {loading ? (
        <p className="text-sm text-fg-muted">{LOADING_CONNECTORS}</p>
      ) : error !== null ? (
        <ErrorBox title={CONNECTORS_ERROR} message={error}>
          <button
            type="button"
            onClick={() => void retryConnectors()}
            className="mt-2 rounded border border-danger-line px-2 py-0.5 text-xs hover:bg-danger-bg-hover"
          >
            Retry
          </button>
        </ErrorBox>
      ) : rows.length === 0 ? (
        <EmptyState glyph="🔌" text={emptyText(connectors.length, NO_CONNECTORS, NO_CONNECTOR_MATCHES)} />
      ) : (
        <ItemList label="Services">
          {rows.map((c) => (
            <ConnectorRow
              key={c.name}
              connector={c}
              busy={busy.has(c.name)}
              onOpen={() => setOpenName(c.name)}
              onAction={() => (statusOf(c) === "active" ? setOpenName(c.name) : void connect(c.name))}
            />
          ))}
        </ItemList>
      )}
      {open !== undefined && (
        <ConnectorDialog
          connector={open}
          busy={busy.has(open.name)}
          onClose={() => setOpenName(null)}
          onConnect={() => void connect(open.name)}
          onDisconnect={() => void disconnect(open.name)}
        />
      )}
    </div>
  );
}
