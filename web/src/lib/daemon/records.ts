// What the front-end reads from, and sends to, a local agent daemon's HTTP API. The daemon may send more
// fields; only these are relied on.

export interface DaemonToolInfo {
  name: string;
  description: string;
  /** The tool's group ("file", "web", "terminal", …); "gateway" marks a connector's tool. */
  toolset: string;
  available: boolean;
  requires_env: string[];
}

export interface DaemonToolList {
  tools: DaemonToolInfo[];
  count: number;
}

export type ShellExecPolicy = "deny" | "allow" | "require_approval";

export interface DaemonMcpState {
  name: string;
  enabled: boolean;
  connected: boolean;
}

export interface DaemonRoleState {
  name: string;
  active: boolean;
}

/** The Market page's view of the daemon, replaced whole by each refresh. */
export interface MarketDaemonState {
  mcps: DaemonMcpState[];
  roles: DaemonRoleState[];
  skills: Set<string>;
}

/** A bundle is downloaded by the daemon itself; a single file's text is sent whole. */
export type WorkspaceInstallRequest =
  | { type: "skill" | "mcp" | "role"; name: string; package_format: "bundle"; download_url: string }
  | { type: "skill" | "mcp" | "role"; name: string; package_format: "single"; content: string };
