import { isServiceKey } from "./toolGroups";

// Colours (as token names) and descriptions of the toolsets the page knows. Any other toolset has no
// colour of its own and falls back to neutral tokens.

interface ToolsetStyle {
  colour: string;
  description: string;
}

const TOOLSET_STYLES = new Map<string, ToolsetStyle>([
  ["file", { colour: "cat-teal", description: "Filesystem read/write/search" }],
  ["web", { colour: "cat-blue", description: "Web research and extraction" }],
  ["memory", { colour: "cat-purple", description: "Memory and recall" }],
  ["todo", { colour: "cat-yellow", description: "Planning and task lists" }],
  ["cron", { colour: "cat-orange", description: "Scheduled task management" }],
  ["learning", { colour: "cat-green", description: "Agent self-learning" }],
  ["clarify", { colour: "danger", description: "Structured clarification" }],
  ["utility", { colour: "fg-muted", description: "General helpers" }],
  ["mcp", { colour: "cat-lightblue", description: "Connected MCP server tools" }],
  ["skills", { colour: "cat-sand", description: "On-demand workflow skills" }],
  ["desktop", { colour: "cat-peach", description: "Screen control: screenshot, mouse, keyboard, launch apps" }],
]);

const SERVICE_STYLE: ToolsetStyle = { colour: "cat-cyan", description: "Proxied through the gateway" };
const OTHER_TOOLSET_DESCRIPTION = "Miscellaneous tools";

function styleOf(key: string): ToolsetStyle | undefined {
  return isServiceKey(key) ? SERVICE_STYLE : TOOLSET_STYLES.get(key);
}

/** A colour token as a CSS colour, optionally with an alpha. */
export function tokenColour(token: string, alpha?: number): string {
  return alpha === undefined ? `rgb(var(--${token}))` : `rgb(var(--${token}) / ${alpha})`;
}

export interface GroupColours {
  /** The group block's left edge. */
  edge: string;
  /** The group's name in its header. */
  name: string;
  /** Its filter chip while the chip is in the filter set. */
  chip: string;
}

export function groupColours(key: string): GroupColours {
  const colour = styleOf(key)?.colour;
  return colour ? { edge: colour, name: colour, chip: colour } : { edge: "line", name: "fg-muted", chip: "fg" };
}

export function groupDescription(key: string): string {
  return styleOf(key)?.description ?? OTHER_TOOLSET_DESCRIPTION;
}

/** The drawer's title and toolset pill: always the tool's own toolset, so a connector tool is neutral. */
export function toolsetColour(toolset: string): string {
  return TOOLSET_STYLES.get(toolset)?.colour ?? "fg-muted";
}
