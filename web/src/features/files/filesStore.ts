import { create } from "zustand";
import type { FileRecord } from "../../lib/api/types";

// The Files page's state while it is shown; `startFilesPage` resets it at every visit.

export type FilesView = "all" | "by-type";

export interface FilesState {
  files: FileRecord[];
  loading: boolean;
  /** The list arrived this visit (a failure before that leaves nothing to count). */
  loaded: boolean;
  error: string | null;
  view: FilesView;
  /** Ids of files whose download link is being fetched and opened. */
  opening: ReadonlySet<string>;
  /** Ids of files whose deletion is under way. */
  deleting: ReadonlySet<string>;
  /** The one file whose "Delete" awaits "Confirm" or "Cancel". */
  confirming: string | null;
}

export const filesInitialState = (): FilesState => ({
  files: [],
  loading: true,
  loaded: false,
  error: null,
  view: "all",
  opening: new Set(),
  deleting: new Set(),
  confirming: null,
});

export const useFilesStore = create<FilesState>()(() => filesInitialState());

export const withId = (ids: ReadonlySet<string>, id: string): ReadonlySet<string> => new Set(ids).add(id);

export function withoutId(ids: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(ids);
  next.delete(id);
  return next;
}

export const setView = (view: FilesView) => useFilesStore.setState({ view });
export const askDelete = (fileId: string) => useFilesStore.setState({ confirming: fileId });
export const cancelDelete = () => useFilesStore.setState({ confirming: null });
