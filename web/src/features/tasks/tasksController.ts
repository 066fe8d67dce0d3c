import { useAgentsStore } from "../../lib/agents/agentsStore";
import { tasksApi } from "../../lib/api/tasks";
import type { NewTask, ScheduledTask } from "../../lib/api/types";
import { loadInto, pageVisits } from "../../lib/async/pageVisits";
import { askConfirm } from "../../lib/dialogs/confirm";
import { showMessage } from "../../lib/dialogs/message";
import { errorText } from "../../lib/format/errorText";
import { ALL, tasksInitialState, useTasksStore } from "./tasksStore";
import { deleteQuestion } from "./texts";

// The Tasks page's side effects: loading the list (only the newest load, and only during the visit, may
// write the page) and the cards' and the dialog's requests, each of which reloads the list when it ends.

const set = useTasksStore.setState;
const get = useTasksStore.getState;
const visits = pageVisits();

/** Shows the page afresh: both filters at "all", the agents and the tasks loaded. Answers its stop. */
export function startTasksPage(): () => void {
  const stop = visits.start();
  set(tasksInitialState());
  void useAgentsStore.getState().fetch();
  void loadTasks();
  return stop;
}

/** The previous list stays, shown under a failure. */
export function loadTasks(): Promise<void> {
  const { agentFilter } = get();
  return loadInto(set, visits.request("list"), { loading: "loading", error: "error", loaded: "loaded" }, async () => {
    const tasks = await tasksApi.list(agentFilter === ALL ? undefined : agentFilter);
    return { tasks: Array.isArray(tasks) ? tasks : [] };
  });
}

export function chooseAgentFilter(agentFilter: string): void {
  set({ agentFilter });
  void loadTasks();
}

/** Runs one card request; success reloads the list, a failure goes to a message box. */
async function cardRequest(request: () => Promise<void>): Promise<void> {
  try {
    await request();
    if (visits.showing()) void loadTasks();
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
  if (visits.showing()) void loadTasks();
}
