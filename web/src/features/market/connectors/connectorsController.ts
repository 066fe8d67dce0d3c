import { connectorsApi } from "../../../lib/api/connectors";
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
export const CONNECT_FAILED = "Connect failed: ";
export const DISCONNECT_FAILED = "Disconnect failed: ";

interface ConsentPoll {
  /** The connector whose consent is awaited: the poll ends once it is active. */
  name: string;
  deadline: number;
  timer: ReturnType<typeof setInterval> | undefined;
}

interface Visit {
  listSent: number;
  listShown: number;
  poll: ConsentPoll | null;
  onFocus(): void;
}

let visit: Visit | null = null;

const set = useConnectorsStore.setState;

export function startConnectors(): void {
  stopConnectors();
  set(initialConnectorsState());
  const v: Visit = { listSent: 0, listShown: 0, poll: null, onFocus: () => void loadConnectors() };
  visit = v;
  // Back from the browser's consent page: the status that followed the approval comes in.
  window.addEventListener("focus", v.onFocus);
  void loadConnectors();
}

export function stopConnectors(): void {
  const v = visit;
  if (v === null) return;
  window.removeEventListener("focus", v.onFocus);
  if (v.poll !== null) endPoll(v, v.poll);
  visit = null;
  // The next visit starts from nothing, not from this visit's list.
  set(initialConnectorsState());
}

/** Replaces the list, or shows the failure in its place; every load ends the loading state. */
export async function loadConnectors(): Promise<void> {
  const v = visit;
  if (v === null) return;
  const seq = ++v.listSent;
  const fresh = () => visit === v && seq > v.listShown;
  try {
    const connectors = await connectorsApi.list();
    if (!fresh()) return;
    v.listShown = seq;
    set({ connectors, error: null, loading: false });
  } catch (e) {
    if (!fresh()) return;
    v.listShown = seq;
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
  const v = visit;
  if (v === null || useConnectorsStore.getState().busy.has(name)) return;
  markConnectorBusy(name, true);
  try {
    const authorizeUrl = await connectorsApi.enable(name);
    const consentPage = authorizeUrl === undefined ? null : webAddress(authorizeUrl);
    if (consentPage !== null) await openExternal(consentPage);
    await loadConnectors();
    if (consentPage !== null && visit === v) startConsentPoll(v, name);
  } catch (e) {
    if (visit === v) window.alert(CONNECT_FAILED + errorText(e));
  } finally {
    if (visit === v) markConnectorBusy(name, false);
  }
}

export async function disconnect(name: string): Promise<void> {
  const v = visit;
  if (v === null || useConnectorsStore.getState().busy.has(name)) return;
  markConnectorBusy(name, true);
  try {
    await connectorsApi.disable(name);
    await loadConnectors();
  } catch (e) {
    if (visit === v) window.alert(DISCONNECT_FAILED + errorText(e));
  } finally {
    if (visit === v) markConnectorBusy(name, false);
  }
}

/** One poll at a time: a new connect replaces the running poll. */
function startConsentPoll(v: Visit, name: string): void {
  if (v.poll !== null) endPoll(v, v.poll);
  const poll: ConsentPoll = { name, deadline: Date.now() + CONSENT_WINDOW_MS, timer: undefined };
  poll.timer = setInterval(() => void pollOnce(v, poll), CONSENT_POLL_MS);
  v.poll = poll;
}

async function pollOnce(v: Visit, poll: ConsentPoll): Promise<void> {
  if (Date.now() >= poll.deadline) {
    endPoll(v, poll);
    return;
  }
  const seq = ++v.listSent;
  let connectors;
  try {
    connectors = await connectorsApi.list();
  } catch {
    return; // Silent: the next tick asks again.
  }
  if (visit !== v) return;
  if (seq > v.listShown) {
    v.listShown = seq;
    set({ connectors });
  }
  if (connectors.some((c) => c.name === poll.name && c.status === "active")) endPoll(v, poll);
}

function endPoll(v: Visit, poll: ConsentPoll): void {
  clearInterval(poll.timer);
  if (v.poll === poll) v.poll = null;
}
