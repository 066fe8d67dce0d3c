import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { PRIMARY_BUTTON, SECONDARY_BUTTON } from "../../components/buttonStyles";
import { ErrorBanner } from "../../components/ErrorBanner";
import { ModalDialog } from "../../components/ModalDialog";
import { useBusyAction } from "../../components/useBusyAction";
import { useModelStore } from "../../lib/agents/modelStore";
import type { Agent } from "../../lib/api/types";
import { taskFromForm, type NewTaskForm } from "./newTask";
import { DEFAULT_SCHEDULE, SCHEDULE_PRESETS } from "./schedulePresets";
import { createTask } from "./tasksController";
import {
  AGENT_LABEL,
  BILLING_NOTE,
  CANCEL,
  CREATE,
  CREATING,
  DIALOG_TITLE,
  MAX_ATTEMPTS_LABEL,
  MAX_ATTEMPTS_OPTIONS,
  MODEL_HINT,
  MODEL_LABEL,
  NAME_LABEL,
  NAME_PLACEHOLDER,
  NO_AGENT_OPTION,
  NO_MODELS_OPTION,
  PROMPT_LABEL,
  PROMPT_PLACEHOLDER,
  REPEAT_LABEL,
  REPEAT_PLACEHOLDER,
  SCHEDULE_LABEL,
  VERIFY_LABEL,
} from "./texts";

export interface NewTaskDialogProps {
  agents: Agent[];
  /** The agent chosen when the dialog opens; the first agent when absent. */
  defaultAgentId?: string;
  onClose(): void;
}

const FIELD =
  "w-full rounded-md border border-line bg-surface-input px-3 py-1.5 text-sm text-fg focus:border-accent disabled:opacity-60";
const CAPTION = "mb-1 block text-xs font-medium text-fg-muted";

function Labelled({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <label className="block">
      <span className={CAPTION}>{caption}</span>
      {children}
    </label>
  );
}

/** A new scheduled task for one agent. */
export function NewTaskDialog({ agents, defaultAgentId, onClose }: NewTaskDialogProps) {
  const models = useModelStore((s) => s.models);
  const selectedModel = useModelStore((s) => s.selectedModel);
  const [form, setForm] = useState<NewTaskForm>(() => ({
    agentId: defaultAgentId ?? agents[0]?.id ?? "",
    modelId: "",
    name: "",
    prompt: "",
    schedule: DEFAULT_SCHEDULE,
    repeat: "",
    verify: false,
    maxAttempts: "2",
  }));
  const { busy, error, setError, run } = useBusyAction();

  useEffect(() => {
    if (useModelStore.getState().models.length === 0) void useModelStore.getState().fetchModels();
  }, []);

  // As soon as models are known and none is chosen, the chat's model (or the first) becomes the choice.
  if (form.modelId === "" && models.length > 0) setForm({ ...form, modelId: selectedModel ?? models[0].id });

  const change = <K extends keyof NewTaskForm>(key: K, value: NewTaskForm[K]) =>
    setForm((f) => ({ ...f, [key]: value }));

  const incomplete =
    form.agentId === "" ||
    form.prompt.trim() === "" ||
    form.schedule.trim() === "" ||
    (models.length > 0 && form.modelId === "");

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const task = taskFromForm(form, models.length > 0);
    if (task === null) return;
    if ("error" in task) {
      setError(task.error);
      return;
    }
    if (await run(() => createTask(task))) onClose();
  };

  return (
    <ModalDialog title={DIALOG_TITLE} width={480} onClose={onClose}>
      <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-3">
        <Labelled caption={AGENT_LABEL}>
          <select className={FIELD} required value={form.agentId} onChange={(e) => change("agentId", e.target.value)}>
            {agents.length === 0 ? (
              <option value="">{NO_AGENT_OPTION}</option>
            ) : (
              agents.map((a) => (
                <option key={a.id} value={a.id}>
                  {`${a.label} (${a.type})`}
                </option>
              ))
            )}
          </select>
        </Labelled>

        <div>
          <Labelled caption={MODEL_LABEL}>
            <select
              className={`${FIELD} font-mono`}
              required
              disabled={models.length === 0}
              value={form.modelId}
              onChange={(e) => change("modelId", e.target.value)}
            >
              {models.length === 0 ? (
                <option value="">{NO_MODELS_OPTION}</option>
              ) : (
                models.map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.display_name || m.id}
                  </option>
                ))
              )}
            </select>
          </Labelled>
          <p className="mt-1 text-xs text-fg-muted">{MODEL_HINT}</p>
        </div>

        <Labelled caption={NAME_LABEL}>
          <input
            className={FIELD}
            value={form.name}
            placeholder={NAME_PLACEHOLDER}
            onChange={(e) => change("name", e.target.value)}
          />
        </Labelled>

        <Labelled caption={PROMPT_LABEL}>
          <textarea
            className={`${FIELD} resize-none font-mono`}
            rows={4}
            required
            value={form.prompt}
            placeholder={PROMPT_PLACEHOLDER}
            onChange={(e) => change("prompt", e.target.value)}
          />
        </Labelled>

        <div>
          <Labelled caption={SCHEDULE_LABEL}>
            <input
              className={`${FIELD} font-mono`}
              required
              value={form.schedule}
              onChange={(e) => change("schedule", e.target.value)}
            />
          </Labelled>
          <div className="mt-1.5 flex flex-wrap gap-1.5">
            {SCHEDULE_PRESETS.map((preset) => (
              <button
                key={preset}
                type="button"
                aria-pressed={form.schedule === preset}
                onClick={() => change("schedule", preset)}
                className={`rounded border px-1.5 py-0.5 font-mono text-[11px] ${
                  form.schedule === preset
                    ? "border-accent bg-accent/15 text-fg"
                    : "border-line text-fg-muted hover:bg-surface-hover"
                }`}
              >
                {preset}
              </button>
            ))}
          </div>
        </div>

        <Labelled caption={REPEAT_LABEL}>
          <input
            className={FIELD}
            type="number"
            min={1}
            step={1}
            value={form.repeat}
            placeholder={REPEAT_PLACEHOLDER}
            onChange={(e) => change("repeat", e.target.value)}
          />
        </Labelled>

        <label className="flex items-start gap-2 text-sm text-fg">
          <input
            type="checkbox"
            className="mt-0.5"
            checked={form.verify}
            onChange={(e) => change("verify", e.target.checked)}
          />
          {VERIFY_LABEL}
        </label>
        {form.verify && (
          <div>
            <Labelled caption={MAX_ATTEMPTS_LABEL}>
              <select
                className={FIELD}
                value={form.maxAttempts}
                onChange={(e) => change("maxAttempts", e.target.value)}
              >
                {MAX_ATTEMPTS_OPTIONS.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.text}
                  </option>
                ))}
              </select>
            </Labelled>
            <p className="mt-1 text-xs text-fg-muted">{BILLING_NOTE}</p>
          </div>
        )}

        {error !== null && <ErrorBanner message={error} />}

        <div className="flex justify-end gap-2">
          <button type="button" className={SECONDARY_BUTTON} onClick={onClose}>
            {CANCEL}
          </button>
          <button type="submit" className={PRIMARY_BUTTON} disabled={busy || incomplete}>
            {busy ? CREATING : CREATE}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
