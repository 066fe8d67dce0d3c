import { filesApi } from "../../lib/api/files";
import type { FileRecord } from "../../lib/api/types";
import { loadInto, pageVisits } from "../../lib/async/pageVisits";
import { downloadFile } from "../../lib/files/fileTransfer";
import { errorText } from "../../lib/format/errorText";
import { filesInitialState, useFilesStore, withId, withoutId } from "./filesStore";
import { deleteFailed, downloadFailed } from "./texts";

// The Files page's side effects: the list loaded once per visit (again by Reload after a failure), downloads
// and confirmed deletions. Answers that arrive after the page was left change nothing.

const set = useFilesStore.setState;
const get = useFilesStore.getState;
const visits = pageVisits();

/** Shows the page afresh and loads the list; answers the page's stop. */
export function startFilesPage(): () => void {
  const stop = visits.start();
  set(filesInitialState());
  void loadFiles();
  return stop;
}

/** The list, when the page is shown and by the Reload of a failed load. */
export function loadFiles(): Promise<void> {
  return loadInto(set, visits.request("list"), { loading: "loading", error: "error", loaded: "loaded" }, async () => ({
    files: await filesApi.list(),
  }));
}

/** Opens the file's download link in the system browser; a failure, the link's refusal included, is shown. */
export async function download(file: FileRecord): Promise<void> {
  const open = visits.during();
  if (get().opening.has(file.file_id)) return;
  set((s) => ({ error: null, opening: withId(s.opening, file.file_id) }));
  try {
    await downloadFile(file.file_id);
  } catch (error) {
    if (open()) set({ error: downloadFailed(file.filename, errorText(error)) });
  } finally {
    if (open()) set((s) => ({ opening: withoutId(s.opening, file.file_id) }));
  }
}

/** Deletes the file awaiting confirmation; the list loses it only once the gateway agreed. */
export async function confirmDelete(file: FileRecord): Promise<void> {
  const open = visits.during();
  if (get().deleting.has(file.file_id)) return;
  set((s) => ({ error: null, deleting: withId(s.deleting, file.file_id) }));
  try {
    await filesApi.remove(file.file_id);
    if (!open()) return;
    set((s) => ({
      files: s.files.filter((f) => f.file_id !== file.file_id),
      confirming: s.confirming === file.file_id ? null : s.confirming,
    }));
  } catch (error) {
    if (open()) set({ error: deleteFailed(file.filename, errorText(error)) });
  } finally {
    if (open()) set((s) => ({ deleting: withoutId(s.deleting, file.file_id) }));
  }
}
