import { connectorsApi } from "../../../lib/api/connectors";
import { pageVisits } from "../../../lib/async/pageVisits";
import { showMessage } from "../../../lib/dialogs/message";
import { openExternal } from "../../../lib/desktop/commands";
import { errorText } from "../../../lib/format/errorText";
import { webAddress } from "../webAddress";
import { initialConnectorsState, markConnectorBusy, useConnectorsStore } from "./connectorsStore";

// The Services tab's work with the connector gateway: the list (at start, on window focus, after each
// change, on Retry), connect with the vendor's consent in the browser, the consent poll, disconnect.
// `startConnectors` and `stopConnectors` bracket one visit of the tab; a list answer older than the one
// shown, or arriving after the visit, is dropped.

export const CONSENT_POLL_MS = 3_000;
export const CONSENT_WINDOW_MS = 180_000;
const CONNECT_FAILED = "Connect failed: ";
const DISCONNECT_FAILED = "Disconnect failed: ";

interface ConsentPoll {
  /** The connector whose consent is awaited: the poll ends once it is active. */
  name: string;
  deadline: number;
  end(): void;
}

const visits = pageVisits();
let poll: ConsentPoll | null = null;

const set = useConnectorsStore.setState;

export function startConnectors(): void {
  stopConnectors();
  visits.start();
  set(initialConnectorsState());
  // Back from the browser's consent page: the status that followed the approval comes in.
  const onFocus = () => void loadConnectors();
  window.addEventListener("focus", onFocus);
  visits.onStop(() => window.removeEventListener("focus", onFocus));
  void loadConnectors();
}

export function stopConnectors(): void {
  if (!visits.showing()) return;
  visits.stop();
  poll = null;
  // The next visit starts from nothing, not from this visit's list.
  set(initialConnectorsState());
}

/** Replaces the list, or shows the failure in its place; every load ends the loading state. */
async function loadConnectors(): Promise<void> {
  if (!visits.showing()) return;
  const fresh = visits.request("list", "fresher");
  try {
    const connectors = await connectorsApi.list();
    if (!fresh()) return;
    fresh.shown();
    set({ connectors, error: null, loading: false });
  } catch (e) {
    if (!fresh()) return;
    fresh.shown();
    set({ error: errorText(e), loading: false });
  }
}

export function retryConnectors(): Promise<void> {
  set({ loading: true });
  return loadConnectors();
}

/**
 * Enables a connector. When the gateway asks for the vendor's consent, its page opens in the system
 * browser and the tab polls until this connector becomes active.
 */
export async function connect(name: string): Promise<void> {
  const open = visits.during();
  if (!open() || useConnectorsStore.getState().busy.has(name)) return;
  markConnectorBusy(name, true);
  try {
    const authorizeUrl = await connectorsApi.enable(name);
    const consentPage = authorizeUrl === undefined ? null : webAddress(authorizeUrl);
    if (consentPage !== null) await openExternal(consentPage);
    await loadConnectors();
    if (consentPage !== null && open()) startConsentPoll(name);
  } catch (e) {
    if (open()) showMessage(CONNECT_FAILED + errorText(e));
  } finally {
    if (open()) markConnectorBusy(name, false);
  }
}

export async function disconnect(name: string): Promise<void> {
  const open = visits.during();
  if (!open() || useConnectorsStore.getState().busy.has(name)) return;
  markConnectorBusy(name, true);
  try {
    await connectorsApi.disable(name);
    await loadConnectors();
  } catch (e) {
    if (open()) showMessage(DISCONNECT_FAILED + errorText(e));
  } finally {
    if (open()) markConnectorBusy(name, false);
  }
}

/** One poll at a time: a new connect replaces the running poll; the visit's end stops it. */
function startConsentPoll(name: string): void {
  poll?.end();
  const next: ConsentPoll = { name, deadline: Date.now() + CONSENT_WINDOW_MS, end: () => {} };
  const stopTimer = visits.every(CONSENT_POLL_MS, () => void pollOnce(next));
  next.end = () => {
    stopTimer();
    if (poll === next) poll = null;
  };
  poll = next;
}

async function pollOnce(current: ConsentPoll): Promise<void> {
  if (Date.now() >= current.deadline) {
    current.end();
    return;
  }
  const open = visits.during();
  const fresh = visits.request("list", "fresher");
  let connectors;
  try {
    connectors = await connectorsApi.list();
  } catch {
    return; // Silent: the next tick asks again.
  }
  if (!open()) return;
  if (fresh()) {
    fresh.shown();
    set({ connectors });
  }
  if (connectors.some((c) => c.name === current.name && c.status === "active")) current.end();
}
