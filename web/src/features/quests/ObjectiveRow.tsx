import type { MouseEvent } from "react";
import type { Quest, QuestObjective } from "../../lib/api/types";
import { ObjectiveIcon } from "./ObjectiveIcon";
import { formatWhole, formatDollars, objectiveState } from "./questRecords";
import { COLLECT, COLLECTED, DONE_LOCKED, LOCKED, detailsLabel, progressText } from "./texts";

export interface ObjectiveRowProps {
  quest: Quest;
  objective: QuestObjective;
  busy: boolean;
  onOpen(): void;
  onCollect(): void;
}

/**
 * One objective of a quest. A click anywhere on the row opens its details; for the keyboard and screen
 * readers the title is the control that does, and the Collect pill is a button of its own that collects in
 * place.
 */
export function ObjectiveRow({ quest, objective, busy, onOpen, onCollect }: ObjectiveRowProps) {
  const state = objectiveState(quest, objective);
  const collectable = state === "collectable";
  // The controls sit inside the row: their clicks must not reach the row's own.
  const only = (action: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    action();
  };
  return (
    <div
      onClick={onOpen}
      className={`flex cursor-pointer flex-wrap items-center gap-x-3 gap-y-1 rounded-md px-3 py-2 hover:bg-surface-hover ${
        collectable ? "bg-accent/10" : ""
      }`}
      data-testid="objective-row"
    >
      <ObjectiveIcon state={state} size="row" />
      {/* The reward and the action move under the text when the column is too narrow for all three. */}
      <div className="min-w-[8rem] flex-1">
        <button
          type="button"
          aria-label={detailsLabel(objective.title)}
          onClick={only(onOpen)}
          className={`text-left text-sm font-medium ${state === "claimed" ? "text-fg-muted" : "text-fg"}`}
        >
          {objective.title}
        </button>
        <div className="truncate text-xs text-fg-muted">{objective.description}</div>
        {objective.threshold > 1 && state !== "claimed" && (
          <div className="text-xs text-fg-subtle">{progressText(objective.progress, objective.threshold)}</div>
        )}
      </div>
      <div className="ml-auto flex shrink-0 items-center gap-3">
        <div className="text-right">
          <div className="text-sm font-semibold text-fg">{formatWhole(objective.reward_credits)}</div>
          <div className="text-xs text-fg-muted">{formatDollars(objective.reward_credits)}</div>
        </div>
        <div className="whitespace-nowrap text-right text-xs">
          {state === "claimed" && <span className="text-success">{COLLECTED}</span>}
          {collectable && (
            <button
              type="button"
              disabled={busy}
              onClick={only(onCollect)}
              className="inline-block rounded-full bg-accent px-3 py-1 font-medium text-fg-on-accent hover:bg-accent-hover disabled:cursor-default disabled:opacity-50 disabled:hover:bg-accent"
            >
              {COLLECT}
            </button>
          )}
          {state === "done-locked" && <span className="text-fg-muted">{DONE_LOCKED}</span>}
          {(state === "pending" || state === "pending-locked") && <span className="text-fg-faint">{LOCKED}</span>}
        </div>
      </div>
    </div>
  );
}
