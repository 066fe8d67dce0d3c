import type { ScheduledTask } from "../../lib/api/types";

interface Badge {
  text: string;
  colours: string;
}

/** The first rule that holds: disabled, paused, the last run's outcome, else scheduled. */
export function taskStatus(task: ScheduledTask): Badge {
  if (task.enabled === false) return { text: "disabled", colours: "bg-line/60 text-fg-muted" };
  if (task.state === "paused") return { text: "paused", colours: "bg-warn/15 text-warn" };
  if (task.last_status === "error") return { text: "error", colours: "bg-danger/15 text-danger" };
  if (task.last_status === "ok") return { text: "ok", colours: "bg-success/15 text-success" };
  return { text: "scheduled", colours: "bg-accent/15 text-cat-blue" };
}

export function TaskStatusBadge({ task }: { task: ScheduledTask }) {
  const { text, colours } = taskStatus(task);
  return (
    <span data-testid="task-status" className={`shrink-0 rounded px-1.5 py-px text-[10px] font-semibold ${colours}`}>
      {text}
    </span>
  );
}
