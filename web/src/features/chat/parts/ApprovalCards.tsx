import { useState, type ReactNode, type RefCallback } from "react";
import { Check, Folder, SquareTerminal, X } from "lucide-react";
import { useFocusSuccessor } from "../../../components/useFocusSuccessor";
import type { ApprovalStatus, FsApprovalPart, ShellApprovalPart } from "../../../lib/agents/runtimeTypes";
import { useAgentConnection, useAgentRuntime } from "../chatScope";

const SHELL_APPROVAL_TITLE = "Shell command approval required";
const FS_APPROVAL_TITLE = "Workspace access approval required";
export const REMEMBER_LABEL = "Always allow this folder for the rest of this session";
export const RUN_ENDED_NOTE = "The run has ended — this request can no longer be answered.";
export const NOT_CONNECTED_NOTE = "The agent is not connected — this request cannot be answered now.";

/**
 * Why a pending card cannot be answered, or null when it can: an answer only means something to the run
 * that asked, while it is in progress and the agent can hear it.
 */
function useUnanswerableReason(runId: string): string | null {
  const activeRunId = useAgentRuntime((rt) => rt.activeRunId);
  const status = useAgentRuntime((rt) => rt.status);
  if (runId === "" || runId !== activeRunId) return RUN_ENDED_NOTE;
  return status === "connected" ? null : NOT_CONNECTED_NOTE;
}

// The icon colour is fixed amber rather than a token: it must read the same on both themes' warn backgrounds.
const ICON_AMBER = "#b45309";
const CODE_BOX =
  "max-h-[8rem] overflow-y-auto whitespace-pre-wrap break-all rounded bg-surface-code-deep p-1.5 font-mono text-[11px] leading-relaxed text-cat-lightblue";

function StatusBadge({ status, outcome }: { status: ApprovalStatus; outcome: RefCallback<HTMLElement> }) {
  if (status === "approved")
    return (
      <span ref={outcome} tabIndex={-1} className="ml-auto flex items-center gap-1 text-success">
        <Check size={12} /> Approved
      </span>
    );
  if (status === "denied")
    return (
      <span ref={outcome} tabIndex={-1} className="ml-auto flex items-center gap-1 text-danger">
        <X size={12} /> Denied
      </span>
    );
  return null;
}

const ANSWER_BUTTON = "flex items-center gap-1 rounded border px-2.5 py-1 text-xs";

function AnswerButton({ approve, onClick }: { approve: boolean; onClick(): void }) {
  const look = approve
    ? "border-success-line bg-success-bg text-success hover:bg-success-bg-hover"
    : "border-danger-line-subtle bg-danger-bg-subtle text-danger hover:bg-danger-bg-hover";
  return (
    <button type="button" className={`${ANSWER_BUTTON} ${look}`} onClick={onClick}>
      {approve ? <Check size={12} /> : <X size={12} />} {approve ? "Approve" : "Deny"}
    </button>
  );
}

function ApprovalFrame(props: {
  icon: ReactNode;
  title: string;
  status: ApprovalStatus;
  /** Set while the card cannot be answered; shown instead of the buttons. */
  closedReason: string | null;
  children: ReactNode;
  onAnswer(approved: boolean): void;
}) {
  // An answer given from the keyboard leaves the focus on what the card says now, not on the page's body.
  const { controls, successor } = useFocusSuccessor();
  return (
    <div className="my-1.5 overflow-hidden rounded-lg border border-warn-line bg-warn-bg">
      <div className="flex items-center gap-1.5 bg-warn-bg-strong px-2.5 py-1.5 text-[11px] font-medium">
        {props.icon}
        <span className="text-warn">{props.title}</span>
        <StatusBadge status={props.status} outcome={successor} />
      </div>
      <div className="flex flex-col gap-2 p-2.5">
        {props.children}
        {props.status === "pending" && props.closedReason !== null && (
          <div ref={successor} tabIndex={-1} className="text-xs italic text-fg-muted" data-testid="approval-closed">
            {props.closedReason}
          </div>
        )}
        {props.status === "pending" && props.closedReason === null && (
          <div ref={controls} className="flex gap-2">
            <AnswerButton approve onClick={() => props.onAnswer(true)} />
            <AnswerButton approve={false} onClick={() => props.onAnswer(false)} />
          </div>
        )}
      </div>
    </div>
  );
}

/** The agent asks to run a shell command; the answer goes back through the agent's connection. */
export function ShellApprovalCard({ part, runId }: { part: ShellApprovalPart; runId: string }) {
  const connection = useAgentConnection();
  const closedReason = useUnanswerableReason(runId);
  return (
    <ApprovalFrame
      icon={<SquareTerminal size={14} color={ICON_AMBER} />}
      title={SHELL_APPROVAL_TITLE}
      status={part.status}
      closedReason={closedReason}
      onAnswer={(approved) => connection?.sendShellApprovalResponse(part.approvalId, runId, approved)}
    >
      <pre className={CODE_BOX}>{part.command}</pre>
    </ApprovalFrame>
  );
}

/** The agent asks to reach a path outside its workspace; "Always allow" only counts with an approval. */
export function FsApprovalCard({ part, runId }: { part: FsApprovalPart; runId: string }) {
  const connection = useAgentConnection();
  const closedReason = useUnanswerableReason(runId);
  const [remember, setRemember] = useState(false);
  return (
    <ApprovalFrame
      icon={<Folder size={14} color={ICON_AMBER} />}
      title={FS_APPROVAL_TITLE}
      status={part.status}
      closedReason={closedReason}
      onAnswer={(approved) =>
        connection?.sendFsApprovalResponse(part.approvalId, runId, approved, approved && remember)
      }
    >
      <div className="text-xs text-warn-muted">
        The agent wants to <span className="text-warn">{part.operation}</span> a path outside its workspace:
      </div>
      <pre className={CODE_BOX}>{part.path}</pre>
      {part.status === "pending" && closedReason === null && (
        <label className="flex items-center gap-1.5 text-xs text-fg-muted">
          <input
            type="checkbox"
            className="accent-brand"
            checked={remember}
            onChange={(e) => setRemember(e.target.checked)}
          />
          {REMEMBER_LABEL}
        </label>
      )}
    </ApprovalFrame>
  );
}
