import { PRIMARY_BUTTON } from "../../components/buttonStyles";
import type { AgentQuota } from "../../lib/api/types";
import { ConfirmDialog } from "./ConfirmDialog";
import {
  COSTS_LEAD,
  QUOTA_UNCHECKED,
  QUOTA_UNCHECKED_COST,
  RUN_ANYWAY,
  RUN_BUSY,
  RUN_REMOTE_TITLE,
  dailyText,
  exceedsText,
  hourlyText,
} from "./texts";

export interface RunRemoteAgentDialogProps {
  /** The allowance that stopped the start; null when it could not be checked. */
  quota: AgentQuota | null;
  onCancel(): void;
  /** Starts the agent; fails with the message to show. */
  onConfirm(): Promise<void>;
}

/** Asks before a remote start that may cost credits. */
export function RunRemoteAgentDialog({ quota, onCancel, onConfirm }: RunRemoteAgentDialogProps) {
  return (
    <ConfirmDialog
      title={RUN_REMOTE_TITLE}
      submitText={RUN_ANYWAY}
      busyText={RUN_BUSY}
      submitClass={PRIMARY_BUTTON}
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      {quota === null ? (
        <>
          <p className="text-sm text-fg-secondary">{QUOTA_UNCHECKED}</p>
          <p className="mt-2 text-sm text-fg-secondary">{QUOTA_UNCHECKED_COST}</p>
        </>
      ) : (
        <>
          <p className="text-sm text-fg-secondary">{exceedsText(quota.remote_agents_limit)}</p>
          <p className="mt-2 text-sm text-fg-secondary">
            {COSTS_LEAD}
            {/* The daily figure is rounded only after the multiplication. */}
            <strong className="text-fg">{hourlyText(Math.round(quota.credits_per_hour))}</strong>
            {dailyText(Math.round(quota.credits_per_hour * 24))}
          </p>
        </>
      )}
    </ConfirmDialog>
  );
}
