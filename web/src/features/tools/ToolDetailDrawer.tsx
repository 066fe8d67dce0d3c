import { CloseButton } from "../../components/CloseButton";
import { Modal } from "../../components/Modal";
import type { DaemonToolInfo, ShellExecPolicy } from "../../lib/daemon/records";
import { SHELL_EXEC_POLICY_CHOICES, SHELL_TOOLSET } from "./shellPolicy";
import { tokenColour, toolsetColour } from "./toolsetStyles";
import type { PolicyReading } from "./toolsStore";
import {
  AVAILABLE_PILL,
  DESCRIPTION_HEADING,
  ENV_HEADING,
  POLICY_HEADING,
  POLICY_LOADING,
  POLICY_UNREADABLE,
  POLICY_UPDATING,
  RETRY,
  STATUS_HEADING,
  UNAVAILABLE_PILL,
} from "./texts";

export interface ToolDetailDrawerProps {
  tool: DaemonToolInfo;
  onClose(): void;
  /** The daemon's policy, or null until it has been read. */
  policy: string | null;
  policyReading: PolicyReading;
  onPolicyChange(value: ShellExecPolicy): void;
  onPolicyRetry(): void;
  policyUpdating: boolean;
}

const HEADING = "mb-1.5 text-[11px] font-semibold text-fg-muted";

/** One tool's details in a drawer at the right edge; for the shell tools also the daemon's execution policy. */
export function ToolDetailDrawer(props: ToolDetailDrawerProps) {
  const { tool, onClose } = props;
  const colour = tokenColour(toolsetColour(tool.toolset));
  return (
    // A transparent layer under the drawer covers the window; a click on it closes the drawer.
    <Modal
      onCancel={onClose}
      onBackdropClick={onClose}
      backdropClassName="fixed inset-0 z-40"
      backdropTestId="drawer-layer"
      label={tool.name}
      className="fixed right-0 top-0 z-50 flex h-full w-[320px] flex-col gap-4 overflow-y-auto border-l border-line bg-surface-raised p-4 shadow-xl"
      testId="tool-drawer"
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="break-all font-mono text-sm font-semibold" style={{ color: colour }}>
            {tool.name}
          </h2>
          <span
            className="mt-1 inline-block rounded-full border px-2 text-[10px]"
            style={{ color: colour, borderColor: colour }}
          >
            {tool.toolset}
          </span>
        </div>
        <CloseButton onClick={onClose} />
      </div>

      <div>
        <h3 className={HEADING}>{STATUS_HEADING}</h3>
        <span
          className={`rounded-full px-2 py-0.5 text-xs ${tool.available ? "bg-success-bg text-success" : "bg-danger-bg text-danger"}`}
        >
          {tool.available ? AVAILABLE_PILL : UNAVAILABLE_PILL}
        </span>
      </div>

      {tool.toolset === SHELL_TOOLSET && <PolicySection {...props} />}

      <div>
        <h3 className={HEADING}>{DESCRIPTION_HEADING}</h3>
        <p className="whitespace-pre-wrap text-xs text-fg-secondary">{tool.description}</p>
      </div>

      {tool.requires_env.length > 0 && (
        <div>
          <h3 className={HEADING}>{ENV_HEADING}</h3>
          <div className="flex flex-wrap gap-1">
            {tool.requires_env.map((name) => (
              <span key={name} className="rounded bg-surface-code px-1.5 py-0.5 font-mono text-[11px] text-cat-orange">
                {name}
              </span>
            ))}
          </div>
        </div>
      )}
    </Modal>
  );
}

function PolicySection({
  policy,
  policyReading,
  onPolicyChange,
  onPolicyRetry,
  policyUpdating,
}: ToolDetailDrawerProps) {
  return (
    <div data-testid="policy-section">
      <h3 className={HEADING}>{POLICY_HEADING}</h3>
      {policyReading === "reading" && <p className="text-xs text-fg-muted">{POLICY_LOADING}</p>}
      {policyReading === "unreadable" && (
        <div className="flex items-center gap-2 text-xs text-danger">
          <span className="flex-1">{POLICY_UNREADABLE}</span>
          <button
            type="button"
            onClick={onPolicyRetry}
            className="rounded-md border border-line px-2 py-0.5 text-fg hover:bg-surface-hover"
          >
            {RETRY}
          </button>
        </div>
      )}
      {policyReading === "read" && (
        <div className="flex flex-col gap-1.5">
          {SHELL_EXEC_POLICY_CHOICES.map((choice) => {
            const current = choice.value === policy;
            const colour = tokenColour(choice.colour);
            return (
              <button
                key={choice.value}
                type="button"
                aria-pressed={current}
                disabled={policyUpdating}
                onClick={() => onPolicyChange(choice.value)}
                className="w-full rounded-md border border-line px-3 py-2 text-left hover:bg-surface-hover disabled:opacity-50"
                style={current ? { borderColor: colour } : undefined}
              >
                <span className="font-mono text-xs font-semibold" style={current ? { color: colour } : undefined}>
                  {current ? `● ${choice.label}` : choice.label}
                </span>
                <span className="mt-0.5 block text-[11px] text-fg-muted">{choice.description}</span>
              </button>
            );
          })}
          {policyUpdating && <p className="text-[11px] text-fg-muted">{POLICY_UPDATING}</p>}
        </div>
      )}
    </div>
  );
}
