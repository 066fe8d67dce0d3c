import { DANGER_BUTTON } from "../../components/buttonStyles";
import type { Agent } from "../../lib/api/types";
import { ConfirmDialog } from "./ConfirmDialog";
import {
  DELETE_ARCHIVED,
  DELETE_BUSY,
  DELETE_FINAL,
  DELETE_LEAD,
  DELETE_LOCAL_TAIL,
  DELETE_REMOTE_TAIL,
  DELETE_SUBMIT,
  DELETE_TITLE,
} from "./texts";

export interface DeleteAgentDialogProps {
  agent: Agent;
  onCancel(): void;
  /** Runs the deletion; fails with the message to show. */
  onConfirm(): Promise<void>;
}

export function DeleteAgentDialog({ agent, onCancel, onConfirm }: DeleteAgentDialogProps) {
  return (
    <ConfirmDialog
      title={DELETE_TITLE}
      submitText={DELETE_SUBMIT}
      busyText={DELETE_BUSY}
      submitClass={DANGER_BUTTON}
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p className="text-sm text-fg-secondary">
        {DELETE_LEAD}
        <strong className="text-fg">{agent.label}</strong>
        {DELETE_ARCHIVED}
        {agent.type === "local" ? DELETE_LOCAL_TAIL : DELETE_REMOTE_TAIL}
      </p>
      <p className="mt-2 text-sm text-fg-muted">{DELETE_FINAL}</p>
    </ConfirmDialog>
  );
}
