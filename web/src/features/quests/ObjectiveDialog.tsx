import { useId } from "react";
import { PRIMARY_BUTTON } from "../../components/buttonStyles";
import { CloseButton } from "../../components/CloseButton";
import { Modal } from "../../components/Modal";
import type { Quest, QuestObjective } from "../../lib/api/types";
import { ObjectiveIcon } from "./ObjectiveIcon";
import { formatWhole, formatDollars, objectiveState } from "./questRecords";
import {
  COLLECTING,
  PROGRESS,
  REWARD,
  STATUS_LINES,
  WHAT_TO_DO,
  collectButton,
  progressText,
  rewardLine,
} from "./texts";

export interface ObjectiveDialogProps {
  quest: Quest;
  objective: QuestObjective;
  busy: boolean;
  onCollect(): void;
  onClose(): void;
}

/** An objective's details and reward; it stays open across a claim and shows the state after it. */
export function ObjectiveDialog({ quest, objective, busy, onCollect, onClose }: ObjectiveDialogProps) {
  const titleId = useId();
  const state = objectiveState(quest, objective);
  const threshold = objective.threshold;
  const share = threshold > 0 ? Math.min(100, Math.max(0, (objective.progress / threshold) * 100)) : 0;
  const credits = formatWhole(objective.reward_credits);
  return (
    <Modal
      onCancel={onClose}
      onBackdropClick={onClose}
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4 backdrop-blur-sm"
      backdropTestId="objective-backdrop"
      labelledBy={titleId}
      className="w-[420px] max-w-full rounded-xl border border-line bg-surface-raised p-5 text-fg shadow-2xl"
    >
      <div className="flex items-start gap-3">
        <ObjectiveIcon state={state} size="dialog" />
        <div className="min-w-0 flex-1">
          <h2 id={titleId} className="text-base font-semibold">
            {objective.title}
          </h2>
          <p className="text-xs text-fg-muted">{quest.title}</p>
        </div>
        <CloseButton onClick={onClose} />
      </div>

      <h3 className="mt-4 text-xs font-semibold uppercase tracking-wide text-fg-muted">{WHAT_TO_DO}</h3>
      <p className="mt-1 text-sm">{objective.description}</p>

      {threshold > 1 && (
        <>
          <h3 className="mt-4 text-xs font-semibold uppercase tracking-wide text-fg-muted">{PROGRESS}</h3>
          <p className="mt-1 text-sm">{progressText(objective.progress, threshold)}</p>
          <div className="mt-1 h-2 overflow-hidden rounded-full bg-surface-sunken">
            <div className="h-full rounded-full bg-accent" style={{ width: `${share}%` }} data-testid="progress-bar" />
          </div>
        </>
      )}

      <h3 className="mt-4 text-xs font-semibold uppercase tracking-wide text-fg-muted">{REWARD}</h3>
      <p className="mt-1 text-sm">{rewardLine(credits, formatDollars(objective.reward_credits))}</p>

      {state === "collectable" && (
        <button type="button" className={`${PRIMARY_BUTTON} mt-4 w-full`} disabled={busy} onClick={onCollect}>
          {busy ? COLLECTING : collectButton(credits)}
        </button>
      )}
      <p className="mt-3 text-xs text-fg-muted" data-testid="objective-status">
        {STATUS_LINES[state]}
      </p>
    </Modal>
  );
}
