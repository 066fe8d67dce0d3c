import { usageApi } from "../../lib/api/usage";
import { latestOnly } from "../../lib/async/latest";
import { errorText } from "../../lib/format/errorText";
import { contextInitialState, useContextStore, type ContextState } from "./contextStore";
import { DELETE_FAILED_LOG } from "./texts";

// The Context Memories tab's requests: the persona text, the agent's notes and the learning notes, each
// loaded when the tab is shown. Only the newest learning-note load writes the list (a category or search
// chosen later wins over an earlier one), and nothing is written after the tab was left.

export const AGENT_NOTE_LIMIT = 50;
export const LEARNING_NOTE_LIMIT = 200;

const set = useContextStore.setState;
const get = useContextStore.getState;
const visit = latestOnly();
const noteLoads = latestOnly();
let visitOpen: () => boolean = () => false;

/** Shows the tab afresh: all three sections load at once, the learning notes of every category. */
export function startContextMemories(): () => void {
  visitOpen = visit.begin();
  set(contextInitialState());
  void loadSection("soulLoading", "soulError", async () => ({ soul: (await usageApi.memorySoul()) || null }));
  void loadSection("agentNotesLoading", "agentNotesError", async () => ({
    agentNotes: await usageApi.memoryAgentNotes(AGENT_NOTE_LIMIT),
  }));
  void loadLearningNotes();
  return () => {
    visit.cancel();
    noteLoads.cancel();
  };
}

type Flag = "soulLoading" | "agentNotesLoading" | "notesLoading";
type ErrorField = "soulError" | "agentNotesError" | "notesError";

/** One section's load: its flag on while it runs, its error text when it fails, `valid` deciding what counts. */
async function loadSection(
  loading: Flag,
  error: ErrorField,
  request: () => Promise<Partial<ContextState>>,
  valid: () => boolean = visitOpen,
): Promise<void> {
  set({ [loading]: true, [error]: null });
  try {
    const fields = await request();
    if (valid()) set(fields);
  } catch (e) {
    if (valid()) set({ [error]: errorText(e) });
  } finally {
    if (valid()) set({ [loading]: false });
  }
}

/** Loads the learning notes of the chosen category and search; "↻" calls it as it is. */
export function loadLearningNotes(): Promise<void> {
  const current = noteLoads.begin();
  const open = visitOpen;
  const { category, query } = get();
  return loadSection(
    "notesLoading",
    "notesError",
    async () => ({
      notes: await usageApi.memoryLearningNotes(category, query, LEARNING_NOTE_LIMIT),
    }),
    () => open() && current(),
  );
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
