import { invokeBridge, isDesktop } from "./bridge";

// Wrappers of the native side's own commands. Each decides which failures its callers ever see: only
// `removeAgentData` and the `…OrThrow` wrappers let the native error text through; the others turn
// failure into null, nothing or no answer, and log nothing.

/** The daemon's WebSocket address and access token, as the native side answers it. */
export interface LocalDaemonInfo {
  url: string;
  token: string;
  running: boolean;
}

/** The Node runtime found on this machine; `version` is null when it could not be read. */
export interface NodeInfo {
  npxPath: string;
  version: string | null;
}

interface NativeNodeInfo {
  npx_path: string;
  version: string | null;
}

/** Starts (or finds running) the agent's daemon; null outside the shell or when the start failed. */
export async function startAgentDaemon(agentId: string): Promise<LocalDaemonInfo | null> {
  return startAgentDaemonOrThrow(agentId).catch(() => null);
}

/**
 * Like `startAgentDaemon`, for a caller that shows why a start failed: inside the shell a failure rejects
 * with the native error text (a spawn failure, a missing executable). Null outside the shell.
 */
export async function startAgentDaemonOrThrow(agentId: string): Promise<LocalDaemonInfo | null> {
  if (!isDesktop()) return null;
  return invokeBridge<LocalDaemonInfo>("start_agent_daemon", { agentId });
}

/** Every text of the native side that says an agent's daemon has ended begins with this. */
export const DAEMON_STOPPED = "the agent's daemon stopped";

/**
 * Why the agent's daemon is gone: the native side's text when the process it started has ended (how, and
 * the last lines of its error output). Null while the daemon runs, when the shell has none for the agent,
 * on any other failure, and outside the shell. The shell answers once the daemon answers its health probe,
 * ends, or has not answered for 30 s.
 */
export async function whyAgentDaemonStopped(agentId: string): Promise<string | null> {
  if (!isDesktop()) return null;
  try {
    await invokeBridge<LocalDaemonInfo>("get_agent_daemon", { agentId });
    return null;
  } catch (e) {
    return typeof e === "string" && e.startsWith(DAEMON_STOPPED) ? e : null;
  }
}

export async function stopAgentDaemon(agentId: string): Promise<void> {
  if (!isDesktop()) return;
  try {
    await invokeBridge<unknown>("stop_agent_daemon", { agentId });
  } catch {
    // A daemon that cannot be stopped is not the caller's concern.
  }
}

/** Deletes the agent's directory; the native error text reaches the caller, who shows it. */
export async function removeAgentData(agentId: string): Promise<void> {
  if (!isDesktop()) return;
  await invokeBridge<unknown>("remove_agent_data", { agentId });
}

/** Restarts the daemon with the browser window shown or hidden; the restarted daemon's info, or null. */
export async function setBrowserHeadless(agentId: string, headless: boolean): Promise<LocalDaemonInfo | null> {
  return setBrowserHeadlessOrThrow(agentId, headless).catch(() => null);
}

/** Opens an address in the system's browser; in a plain browser, in a new window. */
export async function openExternal(url: string): Promise<void> {
  try {
    await openExternalOrThrow(url);
  } catch {
    // Refused addresses (not http or https) are dropped in silence.
  }
}

/**
 * Like `openExternal`, for a caller that shows why an address could not be opened: inside the shell a
 * refusal rejects with the native error text.
 */
export async function openExternalOrThrow(url: string): Promise<void> {
  if (!isDesktop()) {
    window.open(url, "_blank", "noopener");
    return;
  }
  await invokeBridge<unknown>("open_external", { url });
}

/**
 * Opens a file of the agent's directory with the system; the native refusal ("file not found: …", "path
 * is outside the agent directory") reaches the caller, who shows it. Nothing happens outside the shell.
 */
export async function openAgentFile(agentId: string, relPath: string): Promise<void> {
  if (!isDesktop()) return;
  await invokeBridge<unknown>("open_agent_file", { agentId, relPath });
}

/**
 * The Node runtime, null when the shell found none, undefined (no answer) outside the shell or when the
 * command failed. Callers warn about a missing runtime only on null.
 */
export async function detectNode(): Promise<NodeInfo | null | undefined> {
  if (!isDesktop()) return undefined;
  try {
    const info = await invokeBridge<NativeNodeInfo | null>("detect_node");
    if (info === null) return null;
    return { npxPath: info.npx_path, version: info.version };
  } catch {
    return undefined;
  }
}

/**
 * Like `setBrowserHeadless`, for a caller that shows why the restart failed: inside the shell a failure
 * rejects with the native error text. Null outside the shell.
 */
export async function setBrowserHeadlessOrThrow(agentId: string, headless: boolean): Promise<LocalDaemonInfo | null> {
  if (!isDesktop()) return null;
  return invokeBridge<LocalDaemonInfo>("set_browser_headless", { agentId, headless });
}
