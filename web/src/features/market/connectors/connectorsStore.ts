import { create } from "zustand";
import type { Connector } from "../../../lib/api/types";
import { withMarker } from "../busySet";

// The Services tab's state; it lives as long as the tab.

export interface ConnectorsState {
  connectors: Connector[];
  loading: boolean;
  error: string | null;
  /** Names of the connectors whose connect or disconnect runs. */
  busy: ReadonlySet<string>;
}

export const initialConnectorsState = (): ConnectorsState => ({
  connectors: [],
  loading: true,
  error: null,
  busy: new Set(),
});

export const useConnectorsStore = create<ConnectorsState>()(() => initialConnectorsState());

export function markConnectorBusy(name: string, busy: boolean): void {
  useConnectorsStore.setState((s) => ({ busy: withMarker(s.busy, name, busy) }));
}
