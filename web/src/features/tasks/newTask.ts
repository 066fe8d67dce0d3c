import type { NewTask } from "../../lib/api/types";
import { PICK_MODEL, REPEAT_NOT_WHOLE } from "./texts";

/** The New Task dialog's fields as typed. */
export interface NewTaskForm {
  agentId: string;
  modelId: string;
  name: string;
  prompt: string;
  schedule: string;
  repeat: string;
  verify: boolean;
  maxAttempts: string;
}

/**
 * The task to send, null when the form is not complete (no agent, a blank prompt or schedule: the
 * button is disabled then), or the message that stops it. A repeat count must be a whole number of runs:
 * "2.5" or "1e3" would otherwise be cut to a different count than the user typed.
 */
export function taskFromForm(form: NewTaskForm, modelsOffered: boolean): NewTask | null | { error: string } {
  const prompt = form.prompt.trim();
  const schedule = form.schedule.trim();
  if (form.agentId === "" || prompt === "" || schedule === "") return null;
  if (modelsOffered && form.modelId === "") return { error: PICK_MODEL };
  const repeatText = form.repeat.trim();
  let repeat: number | undefined;
  if (repeatText !== "") {
    repeat = /^\d+$/.test(repeatText) ? Number(repeatText) : NaN;
    if (!Number.isSafeInteger(repeat) || repeat < 1) return { error: REPEAT_NOT_WHOLE };
  }
  const name = form.name.trim();
  const task: NewTask = { agent_id: form.agentId, prompt, schedule };
  if (name !== "") task.name = name;
  if (repeat !== undefined) task.repeat = repeat;
  if (form.modelId !== "") task.model_id = form.modelId;
  if (form.verify) {
    task.verify = true;
    task.max_attempts = parseInt(form.maxAttempts, 10);
  }
  return task;
}
