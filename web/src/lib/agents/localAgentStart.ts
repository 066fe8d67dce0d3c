import { startAgentDaemonOrThrow, type LocalDaemonInfo } from "../desktop/commands";
import { errorText } from "../format/errorText";
import { ConnectionRegistry } from "./connectionRegistry";

// Running a local agent: the native side starts its daemon (or answers the one that runs, and starts a
// new one for a daemon that has died), and the agent's connection is pointed at it.

const DESKTOP_ONLY_START = "Could not start the agent daemon (desktop only).";
export const START_FAILED_PREFIX = "Could not start the agent daemon: ";

/** Fails with the text to show: the native failure, or that only the desktop shell runs daemons. */
export async function runLocalAgent(agentId: string): Promise<LocalDaemonInfo> {
  let info: LocalDaemonInfo | null;
  try {
    info = await startAgentDaemonOrThrow(agentId);
  } catch (e) {
    throw new Error(START_FAILED_PREFIX + errorText(e), { cause: e });
  }
  if (info === null) throw new Error(DESKTOP_ONLY_START);
  ConnectionRegistry.connectOrUpdate(agentId, { url: info.url, token: info.token });
  return info;
}
