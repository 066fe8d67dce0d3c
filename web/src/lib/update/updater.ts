import { invokeBridge, listenBridge } from "../desktop/bridge";

// The shell's updater service: see "Self-update" in docs/bridge.md for the commands and the events.

/** What a check found: a newer version for this platform. */
export interface AvailableUpdate {
  version: string;
  notes?: string;
  pub_date?: string;
}

export const DOWNLOAD_PROGRESS_EVENT = "updater://download-progress";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** The newer version the endpoint offers, or null; rejects when the endpoint or its manifest fails. */
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invokeBridge<unknown>("plugin:updater|check");
  if (answer === null || typeof answer !== "object") return null;
  const version = (answer as { version?: unknown }).version;
  if (typeof version !== "string" || version === "") return null;
  return answer as AvailableUpdate;
}

/** Downloads, verifies and installs the update the last check found, reporting each download event. */
export async function downloadAndInstall(onEvent: (e: DownloadEvent) => void): Promise<void> {
  const unlisten = await listenBridge<DownloadEvent>(DOWNLOAD_PROGRESS_EVENT, onEvent);
  try {
    await invokeBridge<unknown>("plugin:updater|download_and_install");
  } finally {
    unlisten();
  }
}

/** The version whose installation was undone since the last start (it could not start), or null. */
export async function undoneVersion(): Promise<string | null> {
  const answer = await invokeBridge<unknown>("plugin:updater|undone");
  return typeof answer === "string" && answer !== "" ? answer : null;
}

/** Ends the application and starts the installed version (every daemon is stopped first). */
export async function restartApp(): Promise<void> {
  await invokeBridge<unknown>("plugin:process|restart");
}
