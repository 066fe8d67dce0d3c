import { create } from "zustand";
import type { ScheduledTask } from "../../lib/api/types";
import type { StateFilter } from "./taskFilters";

// The Tasks page's state while it is shown; `startTasksPage` resets it at every visit.

export interface TasksState {
  tasks: ScheduledTask[];
  loading: boolean;
  /** A list arrived this visit: until then there is nothing to count or filter. */
  loaded: boolean;
  error: string | null;
  stateFilter: StateFilter;
  /** "all" or an agent id. */
  agentFilter: string;
  dialogOpen: boolean;
}

export const ALL = "all";

export const tasksInitialState = (): TasksState => ({
  tasks: [],
  loading: true,
  loaded: false,
  error: null,
  stateFilter: "all",
  agentFilter: ALL,
  dialogOpen: false,
});

export const useTasksStore = create<TasksState>()(() => tasksInitialState());
