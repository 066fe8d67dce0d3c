import type { DaemonToolInfo } from "../../lib/daemon/records";

// How the Tools page sorts the daemon's tools into groups and names them. A connector's tools arrive in
// the toolset "gateway" named "<connector>__<tool>"; each connector becomes a group of its own.

const SERVICE_KEY_PREFIX = "service:";
const CONNECTOR_SEPARATOR = "__";
const GATEWAY_TOOLSET = "gateway";

type NamedTool = Pick<DaemonToolInfo, "name" | "toolset">;

/** Where the connector prefix ends, or -1 when the tool is not a connector's (a name starting "__" is not). */
function connectorSplit(tool: NamedTool): number {
  if (tool.toolset !== GATEWAY_TOOLSET) return -1;
  const at = tool.name.indexOf(CONNECTOR_SEPARATOR);
  return at > 0 ? at : -1;
}

export function toolGroupKey(tool: NamedTool): string {
  const at = connectorSplit(tool);
  return at > 0 ? SERVICE_KEY_PREFIX + tool.name.slice(0, at) : tool.toolset;
}

export function isServiceKey(key: string): boolean {
  return key.startsWith(SERVICE_KEY_PREFIX);
}

export function groupDisplayName(key: string): string {
  if (!isServiceKey(key)) return key;
  const service = key.slice(SERVICE_KEY_PREFIX.length);
  return service.charAt(0).toUpperCase() + service.slice(1);
}

export function toolDisplayName(tool: NamedTool): string {
  const at = connectorSplit(tool);
  return at > 0 ? tool.name.slice(at + CONNECTOR_SEPARATOR.length) : tool.name;
}

export interface ToolGroup {
  key: string;
  tools: DaemonToolInfo[];
}

/** Service groups first, then the others; each kind by display name, locale-aware. */
function compareGroupKeys(a: string, b: string): number {
  const kind = Number(isServiceKey(b)) - Number(isServiceKey(a));
  return kind !== 0 ? kind : groupDisplayName(a).localeCompare(groupDisplayName(b));
}

/** Every group key of the list, in display order: the filter chips. */
export function groupKeysInOrder(tools: readonly DaemonToolInfo[]): string[] {
  return [...new Set(tools.map(toolGroupKey))].sort(compareGroupKeys);
}

/**
 * The tools that match the search text (lower-cased, not trimmed; name with its connector prefix, or
 * description) and the filter (empty = every group), gathered by group in display order. Inside a group
 * the daemon's order is kept.
 */
export function groupMatchingTools(
  tools: readonly DaemonToolInfo[],
  search: string,
  filter: ReadonlySet<string>,
): ToolGroup[] {
  const needle = search.toLowerCase();
  const groups = new Map<string, DaemonToolInfo[]>();
  for (const tool of tools) {
    const key = toolGroupKey(tool);
    if (filter.size > 0 && !filter.has(key)) continue;
    const found =
      needle === "" || tool.name.toLowerCase().includes(needle) || tool.description.toLowerCase().includes(needle);
    if (!found) continue;
    const group = groups.get(key);
    if (group) group.push(tool);
    else groups.set(key, [tool]);
  }
  return [...groups.keys()].sort(compareGroupKeys).map((key) => ({ key, tools: groups.get(key)! }));
}
