import { usageApi } from "../../lib/api/usage";
import { loadInto, pageVisits } from "../../lib/async/pageVisits";
import { contextInitialState, useContextStore } from "./contextStore";
import { DELETE_FAILED_LOG } from "./texts";

// The Context Memories tab's requests: the persona text, the agent's notes and the learning notes, each
// loaded when the tab is shown. Only the newest learning-note load writes the list (a category or search
// chosen later wins over an earlier one), and nothing is written after the tab was left.

const AGENT_NOTE_LIMIT = 50;
const LEARNING_NOTE_LIMIT = 200;

const set = useContextStore.setState;
const get = useContextStore.getState;
const visits = pageVisits();

/** Shows the tab afresh: all three sections load at once, the learning notes of every category. */
export function startContextMemories(): () => void {
  const stop = visits.start();
  set(contextInitialState());
  void loadSoul();
  void loadAgentNotes();
  void loadLearningNotes();
  return stop;
}

// Each section loads when the tab is shown, and again by its failure's Reload.

export function loadSoul(): Promise<void> {
  const flags = { loading: "soulLoading", error: "soulError", loaded: "soulLoaded" } as const;
  return loadInto(set, visits.request("soul"), flags, async () => ({
    soul: (await usageApi.memorySoul()) || null,
  }));
}

export function loadAgentNotes(): Promise<void> {
  const flags = { loading: "agentNotesLoading", error: "agentNotesError", loaded: "agentNotesLoaded" } as const;
  return loadInto(set, visits.request("agent notes"), flags, async () => ({
    agentNotes: await usageApi.memoryAgentNotes(AGENT_NOTE_LIMIT),
  }));
}

/** Loads the learning notes of the chosen category and search; "↻" calls it as it is. */
export function loadLearningNotes(): Promise<void> {
  const { category, query } = get();
  const flags = { loading: "notesLoading", error: "notesError", loaded: "notesLoaded" } as const;
  return loadInto(set, visits.request("notes"), flags, async () => ({
    notes: await usageApi.memoryLearningNotes(category, query, LEARNING_NOTE_LIMIT),
  }));
}

export function chooseCategory(category: string): void {
  set({ category });
  void loadLearningNotes();
}

export function searchNotes(): void {
  set((s) => ({ query: s.field }));
  void loadLearningNotes();
}

export function clearNotesSearch(): void {
  set({ field: "", query: "" });
  void loadLearningNotes();
}

/** Deletes the note at the gateway, then from the list. A failure is only logged; answers whether it went. */
export async function deleteLearningNote(noteId: string): Promise<boolean> {
  try {
    await usageApi.memoryDeleteLearningNote(noteId);
  } catch (error) {
    console.error(DELETE_FAILED_LOG, error);
    return false;
  }
  set((s) => ({ notes: s.notes.filter((n) => n.note_id !== noteId) }));
  return true;
}
