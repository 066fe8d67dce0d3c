// Texts the Tools page shows.

export const TOOLS_TITLE = "Tools";
export const REGISTERED_SUFFIX = " registered";
export const SEARCH_PLACEHOLDER = "Search tools…";
export const REFRESH_LABEL = "↻ Refresh";
export const REFRESH_TIP = "Refresh";
export const FETCHING_TOOLS = "Fetching tools…";
export const CONNECT_FAILED = "⚠ Could not connect to daemon";
export const RETRY = "Retry";
export const FILTER_LABEL = "Filter:";
export const ALL_CHIP = "All";
export const SERVICE_CHIP_SUFFIX = " ↗";
export const NO_MATCH = "No tools match your search.";
export const SERVICE_PILL = "service";
export const AVAILABLE_SUFFIX = " available";

export const NODE_MISSING_TITLE = "Node.js not detected — browser tools are disabled";
export const NODE_MISSING_TEXT =
  "The agent's browser tools (navigate, click, type, screenshot) run via the Playwright server, which needs Node.js. Install Node, then restart the app to enable them.";
export const INSTALL_NODE = "Install Node.js ↗";
export const NODE_DOWNLOAD_URL = "https://nodejs.org/en/download";

export const STATUS_HEADING = "Status";
export const AVAILABLE_PILL = "✓ Available";
export const UNAVAILABLE_PILL = "✗ Unavailable";
export const POLICY_HEADING = "Execution Policy";
export const POLICY_LOADING = "Loading…";
export const POLICY_UNREADABLE = "⚠ Could not read the policy from the daemon";
export const POLICY_UPDATING = "Updating…";
export const DESCRIPTION_HEADING = "Description";
export const ENV_HEADING = "Required env vars";

export const POLICY_UPDATE_FAILED = "Failed to update shell_exec_policy:";

export const toolCount = (n: number) => `${n} tool${n === 1 ? "" : "s"}`;
export const showingCount = (shown: number, all: number) => `Showing ${shown} of ${all} tools`;
