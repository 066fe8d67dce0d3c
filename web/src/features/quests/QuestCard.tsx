import { Lock } from "lucide-react";
import type { Quest } from "../../lib/api/types";
import { ObjectiveRow } from "./ObjectiveRow";
import { doneCount, formatWhole, isLocked } from "./questRecords";
import { LOCKED_QUEST_LINE, questProgress } from "./texts";

export interface QuestCardProps {
  quest: Quest;
  number: number;
  busy: boolean;
  onOpen(objectiveKey: string): void;
  onCollect(objectiveKey: string): void;
}

/** A numbered quest with its objectives; a locked one is dimmed until the quest before it is finished. */
export function QuestCard({ quest, number, busy, onOpen, onCollect }: QuestCardProps) {
  const locked = isLocked(quest);
  const objectives = quest.objectives;
  const badge = locked
    ? "bg-surface-sunken text-fg-faint"
    : quest.status === "completed"
      ? "bg-success-bg text-success"
      : "bg-accent/15 text-accent";
  return (
    <section
      className={`rounded-lg border border-line bg-surface-raised p-4 ${locked ? "opacity-70" : ""}`}
      data-testid="quest-card"
    >
      <div className="mb-2 flex items-center gap-3">
        <span
          className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-xs font-semibold ${badge}`}
          data-testid="quest-number"
        >
          {locked ? <Lock size={14} aria-label={`${number}`} /> : number}
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="text-sm font-semibold text-fg">{quest.title}</h2>
          <p className="text-xs text-fg-muted">
            {locked
              ? LOCKED_QUEST_LINE
              : questProgress(doneCount(quest), objectives.length, formatWhole(quest.reward_credits))}
          </p>
        </div>
      </div>
      <div className="flex flex-col gap-1">
        {objectives.map((objective) => (
          <ObjectiveRow
            key={objective.key}
            quest={quest}
            objective={objective}
            busy={busy}
            onOpen={() => onOpen(objective.key)}
            onCollect={() => onCollect(objective.key)}
          />
        ))}
      </div>
    </section>
  );
}
