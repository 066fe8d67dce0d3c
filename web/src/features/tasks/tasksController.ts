import { useAgentsStore } from "../../lib/agents/agentsStore";
import { tasksApi } from "../../lib/api/tasks";
import type { NewTask, ScheduledTask } from "../../lib/api/types";
import { latestOnly } from "../../lib/async/latest";
import { askConfirm } from "../../lib/dialogs/confirm";
import { showMessage } from "../../lib/dialogs/message";
import { errorText } from "../../lib/format/errorText";
import { ALL, tasksInitialState, useTasksStore } from "./tasksStore";
import { deleteQuestion } from "./texts";

// The Tasks page's side effects: loading the list (only the newest load, and only during the visit, may
// write the page) and the cards' and the dialog's requests, each of which reloads the list when it ends.

const set = useTasksStore.setState;
const get = useTasksStore.getState;
const visit = latestOnly();
const loads = latestOnly();
let visitOpen: () => boolean = () => false;

/** Shows the page afresh: both filters at "all", the agents and the tasks loaded. Answers its stop. */
export function startTasksPage(): () => void {
  visitOpen = visit.begin();
  set(tasksInitialState());
  void useAgentsStore.getState().fetch();
  void loadTasks();
  return () => {
    visit.cancel();
    loads.cancel();
  };
}

export async function loadTasks(): Promise<void> {
  const current = loads.begin();
  const open = visitOpen;
  const valid = () => open() && current();
  const { agentFilter } = get();
  set({ loading: true, error: null });
  try {
    const tasks = await tasksApi.list(agentFilter === ALL ? undefined : agentFilter);
    if (valid()) set({ tasks: Array.isArray(tasks) ? tasks : [] });
  } catch (error) {
    // The previous list stays, shown under the error.
    if (valid()) set({ error: errorText(error) });
  } finally {
    if (valid()) set({ loading: false });
  }
}

export function chooseAgentFilter(agentFilter: string): void {
  set({ agentFilter });
  void loadTasks();
}

/** Runs one card request; success reloads the list, a failure goes to a message box. */
async function cardRequest(request: () => Promise<void>): Promise<void> {
  try {
    await request();
    if (visitOpen()) void loadTasks();
  } catch (error) {
    showMessage(errorText(error));
  }
}

export const triggerTask = (task: ScheduledTask) => cardRequest(() => tasksApi.trigger(task.id));

export const togglePause = (task: ScheduledTask) =>
  cardRequest(() => tasksApi.update(task.id, { state: task.state === "paused" ? "scheduled" : "paused" }));

export const setVerify = (task: ScheduledTask, verify: boolean) =>
  cardRequest(() => tasksApi.update(task.id, { verify }));

/** The empty choice saves an empty model id. */
export const setTaskModel = (task: ScheduledTask, modelId: string) =>
  cardRequest(() => tasksApi.update(task.id, { model_id: modelId }));

/** Asks first; only a yes sends the deletion. Answers whether it was asked for. */
export async function deleteTask(task: ScheduledTask): Promise<boolean> {
  if (!(await askConfirm(deleteQuestion(task.name)))) return false;
  await cardRequest(() => tasksApi.remove(task.id));
  return true;
}

/** Creates a task; its failure reaches the dialog. The list reloads without being waited for. */
export async function createTask(task: NewTask): Promise<void> {
  await tasksApi.create(task);
  if (visitOpen()) void loadTasks();
}
