// The command line and the agent's configuration file, as far as the stand-in daemon needs them.
import { readFile } from "node:fs/promises";

export const USAGE = "usage: zudodure-daemon serve --config PATH";

/** ["serve", "--config", PATH] → { configPath }; anything else throws with the usage text. */
export function parseServeArgs(argv) {
  const [command, ...rest] = argv;
  if (command !== "serve") throw new Error(USAGE);
  let configPath = null;
  for (let i = 0; i < rest.length; i++) {
    if (rest[i] === "--config" && i + 1 < rest.length && configPath === null) {
      configPath = rest[++i];
    } else if (rest[i].startsWith("--config=") && configPath === null) {
      configPath = rest[i].slice("--config=".length);
    } else {
      throw new Error(USAGE);
    }
  }
  if (!configPath) throw new Error(USAGE);
  return { configPath };
}

const isText = (v) => typeof v === "string";

/**
 * Host, port, token and the settings the HTTP API reports, from an agent configuration document (`where`
 * names it in errors). Refuses a document without a usable token or port: a daemon that accepted an empty
 * token would let any local page drive the agent.
 */
export function daemonSettings(doc, where) {
  const daemon = doc?.daemon;
  if (daemon === null || typeof daemon !== "object" || Array.isArray(daemon)) {
    throw new Error(`${where}: "daemon" is not an object`);
  }
  const port = daemon.port;
  if (!Number.isInteger(port) || port < 0 || port > 65535)
    throw new Error(`${where}: daemon.port is not a port number`);
  if (!isText(daemon.auth_token) || daemon.auth_token === "") throw new Error(`${where}: daemon.auth_token is missing`);
  return {
    host: isText(daemon.host) && daemon.host !== "" ? daemon.host : "127.0.0.1",
    port,
    token: daemon.auth_token,
    shellExecPolicy: isText(daemon.shell_exec_policy) ? daemon.shell_exec_policy : "require_approval",
    filesystemAccessPolicy: isText(daemon.filesystem_access_policy)
      ? daemon.filesystem_access_policy
      : "require_approval",
    mcpServers: Array.isArray(daemon.mcp_servers) ? daemon.mcp_servers : [],
    gatewayUrl: isText(daemon.gateway_url) && /^https?:\/\//.test(daemon.gateway_url) ? daemon.gateway_url : null,
  };
}

/** Reads `agent.config.json` (see `daemonSettings`). */
export async function readDaemonConfig(path) {
  return daemonSettings(JSON.parse(await readFile(path, "utf8")), path);
}
