import { useEffect } from "react";
import { LoadingLine } from "../../components/BrailleSpinner";
import { ErrorBanner } from "../../components/ErrorBanner";
import { LoadedContent, ReloadButton } from "../../components/LoadedContent";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { NewTaskDialog } from "./NewTaskDialog";
import { TaskCard } from "./TaskCard";
import { STATE_FILTERS, agentLabel, countByState, passesStateFilter } from "./taskFilters";
import { chooseAgentFilter, loadTasks, startTasksPage } from "./tasksController";
import { ALL, useTasksStore } from "./tasksStore";
import {
  ALL_AGENTS,
  CHIP_LABELS,
  EMPTY_MARK,
  LOADING_TASKS,
  NEW_TASK_BUTTON,
  NEW_TASK_NO_AGENTS_TIP,
  NEW_TASK_TIP,
  NO_AGENTS,
  NO_AGENTS_HINT,
  NO_TASKS,
  REFRESH,
  REFRESH_TIP,
  RETRY,
  TASKS_TITLE,
  chipText,
  noFilteredTasks,
} from "./texts";

const HEADER_BUTTON =
  "rounded-md border border-line px-2.5 py-1 text-sm text-fg hover:bg-surface-hover disabled:cursor-not-allowed disabled:opacity-50";

function EmptyNotice({ lines }: { lines: string[] }) {
  return (
    <div className="flex flex-col items-center gap-1 py-10 text-center text-sm text-fg-muted">
      <span className="text-2xl">{EMPTY_MARK}</span>
      {lines.map((line) => (
        <p key={line}>{line}</p>
      ))}
    </div>
  );
}

/** Scheduled tasks of the account's agents: filters, the cards and the New Task dialog. */
export function TasksPage() {
  useEffect(() => startTasksPage(), []);
  const tasks = useTasksStore((s) => s.tasks);
  const loading = useTasksStore((s) => s.loading);
  const loaded = useTasksStore((s) => s.loaded);
  const error = useTasksStore((s) => s.error);
  const stateFilter = useTasksStore((s) => s.stateFilter);
  const agentFilter = useTasksStore((s) => s.agentFilter);
  const dialogOpen = useTasksStore((s) => s.dialogOpen);
  const agents = useAgentsStore((s) => s.agents);

  const counts = countByState(tasks);
  const shown = tasks.filter((t) => passesStateFilter(t, stateFilter));
  const noAgents = agents.length === 0;
  const loadingTasks = <LoadingLine text={LOADING_TASKS} testId="tasks-loading" />;

  // A container: the cards' narrow layout follows the page's width, which the chat column takes from.
  return (
    <div className="@container flex max-w-[768px] flex-col gap-4">
      <div className="flex flex-wrap items-center gap-2">
        <h1 className="mr-auto text-lg font-semibold text-fg">{TASKS_TITLE}</h1>
        <select
          aria-label={ALL_AGENTS}
          className="rounded-md border border-line bg-surface-input px-2 py-1 text-sm text-fg"
          value={agentFilter}
          onChange={(e) => chooseAgentFilter(e.target.value)}
        >
          <option value={ALL}>{ALL_AGENTS}</option>
          {agents.map((a) => (
            <option key={a.id} value={a.id}>
              {a.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={HEADER_BUTTON}
          title={REFRESH_TIP}
          aria-label={REFRESH_TIP}
          onClick={() => void loadTasks()}
        >
          {REFRESH}
        </button>
        <button
          type="button"
          className={HEADER_BUTTON}
          title={noAgents ? NEW_TASK_NO_AGENTS_TIP : NEW_TASK_TIP}
          disabled={noAgents}
          onClick={() => useTasksStore.setState({ dialogOpen: true })}
        >
          {NEW_TASK_BUTTON}
        </button>
      </div>

      <LoadedContent
        state={{ loaded, loading, error }}
        onReload={() => void loadTasks()}
        reloadText={RETRY}
        pending={loadingTasks}
      >
        <div className="flex gap-2" role="group">
          {STATE_FILTERS.map((filter) => (
            <button
              key={filter}
              type="button"
              aria-pressed={stateFilter === filter}
              onClick={() => useTasksStore.setState({ stateFilter: filter })}
              className={`rounded-full border px-3 py-0.5 text-xs ${
                stateFilter === filter
                  ? "border-accent bg-accent text-fg-on-accent"
                  : "border-line text-fg-muted hover:bg-surface-hover"
              }`}
            >
              {chipText(CHIP_LABELS[filter], counts[filter])}
            </button>
          ))}
        </div>

        {loading ? (
          loadingTasks
        ) : (
          <>
            {error !== null && (
              <ErrorBanner message={error}>
                <ReloadButton onClick={() => void loadTasks()} text={RETRY} />
              </ErrorBanner>
            )}
            {error === null && noAgents && <EmptyNotice lines={[NO_AGENTS, NO_AGENTS_HINT]} />}
            {error === null && !noAgents && shown.length === 0 && (
              <EmptyNotice lines={[stateFilter === ALL ? NO_TASKS : noFilteredTasks(stateFilter)]} />
            )}
            {shown.map((task) => (
              <TaskCard key={task.id} task={task} agentLabel={agentLabel(agents, task.agent_id)} />
            ))}
          </>
        )}
      </LoadedContent>

      {dialogOpen && (
        <NewTaskDialog
          agents={agents}
          defaultAgentId={agentFilter === ALL ? undefined : agentFilter}
          onClose={() => useTasksStore.setState({ dialogOpen: false })}
        />
      )}
    </div>
  );
}
