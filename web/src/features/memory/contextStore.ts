import { create } from "zustand";
import type { AgentNote, LearningNote } from "../../lib/api/types";
import { ALL_CATEGORIES } from "./categories";

// The Context Memories tab's state for one visit; each of its three sections loads and fails on its own.

export interface ContextState {
  // Each section's `…Loaded`: its list arrived this visit (until then it has nothing to show or count).
  soulLoading: boolean;
  soulLoaded: boolean;
  soulError: string | null;
  /** The injected persona text; null when the gateway has none. */
  soul: string | null;

  agentNotesLoading: boolean;
  agentNotesLoaded: boolean;
  agentNotesError: string | null;
  agentNotes: AgentNote[];

  notesLoading: boolean;
  notesLoaded: boolean;
  notesError: string | null;
  notes: LearningNote[];
  category: string;
  /** The search field's text, and the search the list shows. */
  field: string;
  query: string;
}

export function contextInitialState(): ContextState {
  return {
    soulLoading: false,
    soulLoaded: false,
    soulError: null,
    soul: null,
    agentNotesLoading: false,
    agentNotesLoaded: false,
    agentNotesError: null,
    agentNotes: [],
    notesLoading: false,
    notesLoaded: false,
    notesError: null,
    notes: [],
    category: ALL_CATEGORIES,
    field: "",
    query: "",
  };
}

export const useContextStore = create<ContextState>()(contextInitialState);

export function setNotesField(field: string): void {
  useContextStore.setState({ field });
}
