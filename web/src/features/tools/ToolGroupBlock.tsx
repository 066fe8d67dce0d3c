import type { DaemonToolInfo } from "../../lib/daemon/records";
import { SHELL_TOOLSET, type ShellExecPolicyChoice } from "./shellPolicy";
import { groupDisplayName, isServiceKey, toolDisplayName, type ToolGroup } from "./toolGroups";
import { groupColours, groupDescription, tokenColour } from "./toolsetStyles";
import { AVAILABLE_SUFFIX, SERVICE_PILL, toolCount } from "./texts";

export interface ToolGroupBlockProps {
  group: ToolGroup;
  collapsed: boolean;
  onToggle(): void;
  selectedName: string | null;
  /** The shell policy when it is known and one of the choices; shown on the shell tools' rows. */
  policy: ShellExecPolicyChoice | undefined;
  onSelect(tool: DaemonToolInfo): void;
}

function availabilityClass(available: number, all: number): string {
  if (available === all) return "text-success";
  return available > 0 ? "text-warn" : "text-danger";
}

/** One group: a header that folds it, and a row per matching tool while it is open. */
export function ToolGroupBlock({ group, collapsed, onToggle, selectedName, policy, onSelect }: ToolGroupBlockProps) {
  const { key, tools } = group;
  const colours = groupColours(key);
  const available = tools.filter((t) => t.available).length;
  return (
    <section
      className="rounded-r-md border-l-2 bg-surface-raised"
      style={{ borderLeftColor: tokenColour(colours.edge) }}
      data-testid={`tool-group-${key}`}
    >
      <button
        type="button"
        aria-expanded={!collapsed}
        onClick={onToggle}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-xs hover:bg-surface-hover"
      >
        <span aria-hidden="true" className="w-3 text-fg-faint">
          {collapsed ? "▶" : "▼"}
        </span>
        <span className="shrink-0 font-mono font-semibold" style={{ color: tokenColour(colours.name) }}>
          {groupDisplayName(key)}
        </span>
        {isServiceKey(key) && (
          <span className="shrink-0 rounded-full bg-cat-cyan/15 px-1.5 text-[10px] text-cat-cyan">{SERVICE_PILL}</span>
        )}
        <span className="shrink-0 whitespace-nowrap text-fg-muted">· {toolCount(tools.length)}</span>
        <span className="hidden min-w-0 truncate text-fg-faint @min-[640px]:inline">· {groupDescription(key)}</span>
        <span className={`ml-auto shrink-0 whitespace-nowrap ${availabilityClass(available, tools.length)}`}>
          {available}/{tools.length}
          {AVAILABLE_SUFFIX}
        </span>
      </button>
      {!collapsed && (
        <ul className="pb-1">
          {tools.map((tool) => (
            <li key={tool.name}>
              <ToolRow
                tool={tool}
                selected={tool.name === selectedName}
                policy={tool.toolset === SHELL_TOOLSET ? policy : undefined}
                onSelect={() => onSelect(tool)}
              />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface ToolRowProps {
  tool: DaemonToolInfo;
  selected: boolean;
  policy: ShellExecPolicyChoice | undefined;
  onSelect(): void;
}

function ToolRow({ tool, selected, policy, onSelect }: ToolRowProps) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={`flex w-full items-center gap-2 px-3 py-1 text-left text-xs ${selected ? "bg-surface-selected" : "hover:bg-surface-hover"}`}
    >
      <span
        aria-hidden="true"
        className={`h-1.5 w-1.5 shrink-0 rounded-full ${tool.available ? "bg-success-strong" : "bg-danger-strong"}`}
      />
      <span className="w-36 shrink-0 truncate font-mono text-cat-teal" title={tool.name}>
        {toolDisplayName(tool)}
      </span>
      <span className={`shrink-0 ${tool.available ? "text-success" : "text-danger"}`}>
        {tool.available ? "✓" : "✗"}
      </span>
      {policy && (
        <span
          className="shrink-0 rounded px-1 font-mono text-[10px]"
          style={{ color: tokenColour(policy.colour), backgroundColor: tokenColour(policy.colour, 0.12) }}
          data-testid="policy-badge"
        >
          {policy.value}
        </span>
      )}
      <span className="min-w-0 flex-1 truncate text-fg-muted">{tool.description}</span>
    </button>
  );
}
