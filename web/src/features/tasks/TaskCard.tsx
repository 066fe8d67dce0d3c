import { useEffect, useState, type ReactNode } from "react";
import { useBusyAction } from "../../components/useBusyAction";
import { useModelStore } from "../../lib/agents/modelStore";
import type { ScheduledTask } from "../../lib/api/types";
import { RunTranscript } from "./RunTranscript";
import { TaskStatusBadge } from "./TaskStatusBadge";
import { runsOf } from "./taskFilters";
import { deleteTask, setTaskModel, setVerify, togglePause, triggerTask } from "./tasksController";
import { formatRelativeTime, formatTaskTime } from "./taskTime";
import {
  ACTION_RUNNING,
  CAPTION_AGENT,
  CAPTION_CREATED,
  CAPTION_LAST_RUN,
  CAPTION_NEXT_RUN,
  CAPTION_RUNS,
  CAPTION_SCHEDULE,
  CRITIQUE_LEAD,
  DELETE,
  DELETE_TIP,
  LAST_ERROR,
  MODEL_CAPTION,
  MODEL_SAVING,
  NO_MODEL,
  NO_OUTPUT,
  PAUSE,
  PROMPT_CAPTION,
  RESULT_CAPTION,
  RESUME,
  RUN_NOW,
  RUN_NOW_TIP,
  SEVERAL,
  VERIFIED,
  VERIFIED_TAIL,
  VERIFY_RESULT,
  unverifiedText,
  verifiedAfter,
  verifyNote,
} from "./texts";

type CardAction = "trigger" | "toggle" | "delete" | "verify";

export interface TaskCardProps {
  task: ScheduledTask;
  agentLabel: string;
}

const CAPTION = "text-[10px] font-medium uppercase tracking-wide text-fg-muted";
const MONO_BLOCK = "whitespace-pre-wrap break-words font-mono text-xs text-fg-secondary";
const ACTION_BUTTON =
  "rounded-md border border-line px-2.5 py-1 text-xs text-fg hover:bg-surface-hover disabled:cursor-not-allowed disabled:opacity-50";

function Field({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <div className={CAPTION}>{caption}</div>
      {/* Wraps in the narrow page beside the chat column rather than cutting dates and names. */}
      <div className="break-words text-xs text-fg">{children}</div>
    </div>
  );
}

function VerificationNote({ task }: { task: ScheduledTask }) {
  if (task.last_verified === true) {
    const attempts = task.last_attempts ?? 1;
    return (
      <p className="text-xs text-success">
        {VERIFIED}
        {attempts > 1 ? verifiedAfter(attempts) : ""}
        {VERIFIED_TAIL}
      </p>
    );
  }
  if (task.last_verified === false) {
    return (
      <div className="flex flex-col gap-1">
        <p className="text-xs text-warn">{unverifiedText(task.last_attempts ?? SEVERAL)}</p>
        {task.last_critique ? (
          <pre className={MONO_BLOCK}>
            {CRITIQUE_LEAD}
            {task.last_critique}
          </pre>
        ) : null}
      </div>
    );
  }
  return null;
}

/** One scheduled task: a header row that folds open its details, its last run and its actions. */
export function TaskCard({ task, agentLabel }: TaskCardProps) {
  const cardAction = useBusyAction();
  const [running, setRunning] = useState<CardAction | null>(null);
  const [expanded, setExpanded] = useState(false);
  const modelChange = useBusyAction();
  const models = useModelStore((s) => s.models);

  useEffect(() => {
    if (expanded && models.length === 0) void useModelStore.getState().fetchModels();
  }, [expanded, models.length]);

  const act = (action: CardAction, request: () => Promise<unknown>) => {
    setRunning(action);
    return cardAction.run(request);
  };
  const changeModel = (modelId: string) => modelChange.run(() => setTaskModel(task, modelId));

  const busy = cardAction.busy;
  const modelSaving = modelChange.busy;
  const paused = task.state === "paused";
  const label = (action: CardAction, text: string) => (busy && running === action ? ACTION_RUNNING : text);
  const modelKnown = task.model_id ? models.some((m) => m.id === task.model_id) : true;
  const attempts = task.max_attempts ?? 2;
  const messages = Array.isArray(task.last_run_messages) ? task.last_run_messages : [];

  return (
    <div className="rounded-lg border border-line bg-surface-raised" data-testid="task-card" data-task-id={task.id}>
      <button
        type="button"
        aria-expanded={expanded}
        onClick={() => setExpanded((e) => !e)}
        className="flex w-full min-w-0 items-center gap-2 px-3 py-2 text-left"
      >
        <span className="text-xs text-fg-muted">{expanded ? "▼" : "▶"}</span>
        <span className="min-w-0 truncate text-sm font-semibold text-fg">{task.name}</span>
        <span className="hidden max-w-[120px] truncate text-xs text-fg-muted @min-[640px]:inline" title={agentLabel}>
          {agentLabel}
        </span>
        <TaskStatusBadge task={task} />
        <span className="ml-auto hidden shrink-0 font-mono text-xs text-fg-subtle @min-[640px]:inline">
          {task.schedule_display}
        </span>
      </button>

      {expanded && (
        <div className="flex flex-col gap-3 border-t border-line px-3 py-3">
          <div className="grid grid-cols-3 gap-3">
            <Field caption={CAPTION_SCHEDULE}>{task.schedule_display}</Field>
            <Field caption={CAPTION_NEXT_RUN}>{formatRelativeTime(task.next_run_at)}</Field>
            <Field caption={CAPTION_RUNS}>{runsOf(task)}</Field>
            <Field caption={CAPTION_LAST_RUN}>{formatTaskTime(task.last_run_at)}</Field>
            <Field caption={CAPTION_AGENT}>{agentLabel}</Field>
            <Field caption={CAPTION_CREATED}>{formatTaskTime(task.created_at)}</Field>

            <label className="col-span-3 flex items-center gap-2 text-xs text-fg">
              <input
                type="checkbox"
                checked={task.verify === true}
                disabled={busy}
                onChange={(e) => {
                  const verify = e.target.checked;
                  void act("verify", () => setVerify(task, verify));
                }}
              />
              {VERIFY_RESULT}
              {task.verify === true && <span className="text-fg-muted">{verifyNote(attempts)}</span>}
            </label>

            <div className="col-span-3 flex flex-col gap-1">
              <span className={CAPTION}>{MODEL_CAPTION}</span>
              {/* As wide as its longest choice, never wider than the card; "saving…" moves under it when the
                  card is narrow rather than squeezing it. */}
              <span className="flex flex-wrap items-center gap-x-2 gap-y-1">
                <select
                  aria-label={MODEL_CAPTION}
                  className="max-w-full rounded-md border border-line bg-surface-input px-2 py-1 text-xs text-fg disabled:opacity-60"
                  value={task.model_id ?? ""}
                  disabled={modelSaving || models.length === 0}
                  onChange={(e) => void changeModel(e.target.value)}
                >
                  <option value="">{NO_MODEL}</option>
                  {!modelKnown && task.model_id ? <option value={task.model_id}>{task.model_id}</option> : null}
                  {models.map((m) => (
                    <option key={m.id} value={m.id}>
                      {m.display_name || m.id}
                    </option>
                  ))}
                </select>
                {modelSaving && <span className="text-xs text-fg-muted">{MODEL_SAVING}</span>}
              </span>
            </div>

            {task.last_error ? (
              <div className="col-span-3">
                <div className={CAPTION}>{LAST_ERROR}</div>
                <pre className="whitespace-pre-wrap break-words font-mono text-xs text-danger">{task.last_error}</pre>
              </div>
            ) : null}
          </div>

          <VerificationNote task={task} />

          {task.last_status === "ok" && (
            <div>
              <div className={CAPTION}>{RESULT_CAPTION}</div>
              {task.last_output ? (
                <pre className={`max-h-[192px] overflow-y-auto ${MONO_BLOCK}`}>{task.last_output}</pre>
              ) : (
                <p className="text-xs italic text-fg-muted">{NO_OUTPUT}</p>
              )}
            </div>
          )}
          {task.last_status === "ok" && messages.length > 0 && <RunTranscript messages={messages} />}

          <div>
            <div className={CAPTION}>{PROMPT_CAPTION}</div>
            <pre className={MONO_BLOCK}>{task.prompt}</pre>
          </div>

          <div className="flex items-center gap-2">
            <button
              type="button"
              className={ACTION_BUTTON}
              title={RUN_NOW_TIP}
              disabled={busy}
              onClick={() => void act("trigger", () => triggerTask(task))}
            >
              {label("trigger", RUN_NOW)}
            </button>
            <button
              type="button"
              className={ACTION_BUTTON}
              disabled={busy}
              onClick={() => void act("toggle", () => togglePause(task))}
            >
              {label("toggle", paused ? RESUME : PAUSE)}
            </button>
            <button
              type="button"
              className={`${ACTION_BUTTON} ml-auto text-danger`}
              title={DELETE_TIP}
              disabled={busy}
              onClick={() => void act("delete", () => deleteTask(task))}
            >
              {label("delete", DELETE)}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
