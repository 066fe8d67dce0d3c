import { getDaemonTools, getShellExecPolicy, setShellExecPolicy } from "../../lib/daemon/daemonHttp";
import { withMainDaemon } from "../../lib/daemon/mainDaemon";
import { DAEMON_REQUEST_MS } from "../../lib/daemon/requestBound";
import type { ShellExecPolicy } from "../../lib/daemon/records";
import { detectNode } from "../../lib/desktop/commands";
import { loadInto, pageVisits } from "../../lib/async/pageVisits";
import { POLICY_UPDATE_FAILED } from "./texts";
import { resetToolsPage, toolListFields, useToolsPageStore } from "./toolsStore";

// The Tools page's requests to the local daemon and the desktop side. Every request goes to the daemon
// the main local agent's connection holds at that moment, and ends within its bound. An answer counts only while it is the newest of its kind in the current visit:
// answers that arrive after a newer request, or after the user left the page, are dropped.

const visits = pageVisits();
const set = useToolsPageStore.setState;

/** Shows the page afresh: loads the tools, reads the policy and looks for Node.js, all at once. */
export function startToolsPage(): void {
  visits.start();
  resetToolsPage();
  void loadTools();
  void readPolicy();
  void checkNode();
}

/** Leaving the page: whatever is still on its way is dropped, and the next visit starts from nothing. */
export function stopToolsPage(): void {
  visits.stop();
  resetToolsPage();
}

/** First load, "↻ Refresh" and "Retry". The policy and the Node check are not repeated. */
export function loadTools(): Promise<void> {
  return loadInto(set, visits.request("tools"), { loading: "loading", error: "loadError" }, async () => {
    const { tools } = await withMainDaemon(DAEMON_REQUEST_MS, (address, signal) =>
      getDaemonTools(address, false, signal),
    );
    return toolListFields(tools);
  });
}

/** Reads the shell policy; when it cannot be read the drawer says so and offers to read it again. */
export async function readPolicy(): Promise<void> {
  const current = visits.request("policy");
  set({ policyReading: "reading" });
  const policy = await withMainDaemon(DAEMON_REQUEST_MS, getShellExecPolicy).catch(() => null);
  if (!current()) return;
  set(policy === null ? { policyReading: "unreadable" } : { policy, policyReading: "read" });
}

/** Only a success answer changes what is shown; a refusal is logged and the previous choice stays. */
export async function choosePolicy(value: ShellExecPolicy): Promise<void> {
  const { policy, policyUpdating } = useToolsPageStore.getState();
  if (value === policy || policyUpdating) return;
  const current = visits.request("policy");
  set({ policyUpdating: true });
  try {
    await withMainDaemon(DAEMON_REQUEST_MS, (address, signal) => setShellExecPolicy(address, value, signal));
    if (current()) set({ policy: value });
  } catch (error) {
    console.error(POLICY_UPDATE_FAILED, error);
  } finally {
    if (current()) set({ policyUpdating: false });
  }
}

/** Only a definite "no runtime" (null) warns; no answer (outside the shell, a failure) does not. */
async function checkNode(): Promise<void> {
  const current = visits.request("node");
  const info = await detectNode();
  if (current()) set({ nodeMissing: info === null });
}
