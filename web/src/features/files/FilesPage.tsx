import { useEffect } from "react";
import { FolderOpen } from "lucide-react";
import { ErrorBanner } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import type { FileRecord } from "../../lib/api/types";
import { groupByCategory } from "./fileCategories";
import { FileRow } from "./FileRow";
import { confirmDelete, download, loadFiles, startFilesPage } from "./filesController";
import { askDelete, cancelDelete, setView, useFilesStore, type FilesView } from "./filesStore";
import {
  COUNTING,
  EMPTY_HINT,
  EMPTY_TITLE,
  LIFETIME_NOTE,
  LOADING_TEXT,
  TITLE,
  VIEW_ALL,
  VIEW_BY_TYPE,
  groupHeading,
  itemCount,
} from "./texts";

/** The files the user attached in chat and the files agents shared back, to download or delete. */
export function FilesPage() {
  useEffect(() => startFilesPage(), []);
  const files = useFilesStore((s) => s.files);
  const loading = useFilesStore((s) => s.loading);
  const loaded = useFilesStore((s) => s.loaded);
  const error = useFilesStore((s) => s.error);
  const view = useFilesStore((s) => s.view);

  return (
    <div className="flex max-w-3xl flex-col gap-4 text-fg">
      <div className="flex items-center justify-between">
        <h1 className="text-lg font-semibold">{TITLE}</h1>
        <span className="text-sm text-fg-muted" data-testid="files-count">
          {loaded ? itemCount(files.length) : loading ? COUNTING : null}
        </span>
      </div>
      <ViewSwitch view={view} />
      <LoadedContent
        state={{ loaded, loading, error }}
        onReload={() => void loadFiles()}
        pending={<p className="text-sm text-fg-muted">{LOADING_TEXT}</p>}
      >
        {error !== null && <ErrorBanner message={error} />}
        {files.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-12 text-center">
            <FolderOpen size={32} className="text-fg-faint" aria-hidden />
            <p className="text-sm font-medium">{EMPTY_TITLE}</p>
            <p className="max-w-sm text-xs text-fg-muted">{EMPTY_HINT}</p>
          </div>
        ) : (
          <>
            {view === "all" ? (
              <FileList files={files} />
            ) : (
              groupByCategory(files).map((group) => (
                <section key={group.category} className="flex flex-col gap-2" data-testid="file-group">
                  <h2 className="text-sm font-semibold">{groupHeading(group.category, group.files.length)}</h2>
                  <FileList files={group.files} />
                </section>
              ))
            )}
            <p className="text-xs text-fg-muted">{LIFETIME_NOTE}</p>
          </>
        )}
      </LoadedContent>
    </div>
  );
}

function ViewSwitch({ view }: { view: FilesView }) {
  const option = (value: FilesView, label: string) => (
    <button
      type="button"
      aria-pressed={view === value}
      onClick={() => setView(value)}
      className={`rounded px-3 py-1 text-xs ${
        view === value ? "bg-surface-selected font-medium text-fg" : "text-fg-muted hover:text-fg"
      }`}
    >
      {label}
    </button>
  );
  return (
    <div className="flex self-start rounded-md border border-line bg-surface-raised p-0.5">
      {option("all", VIEW_ALL)}
      {option("by-type", VIEW_BY_TYPE)}
    </div>
  );
}

function FileList({ files }: { files: readonly FileRecord[] }) {
  const opening = useFilesStore((s) => s.opening);
  const deleting = useFilesStore((s) => s.deleting);
  const confirming = useFilesStore((s) => s.confirming);
  // Remaining days are worked out afresh at every drawing.
  // eslint-disable-next-line react-hooks/purity -- the clock is read on purpose, once per drawing of the list
  const now = Date.now();
  return (
    <ul className="flex flex-col divide-y divide-line rounded-lg border border-line bg-surface-raised">
      {files.map((file) => (
        <FileRow
          key={file.file_id}
          file={file}
          now={now}
          opening={opening.has(file.file_id)}
          deleting={deleting.has(file.file_id)}
          confirming={confirming === file.file_id}
          onDownload={() => void download(file)}
          onDelete={() => askDelete(file.file_id)}
          onConfirm={() => void confirmDelete(file)}
          onCancel={cancelDelete}
        />
      ))}
    </ul>
  );
}
