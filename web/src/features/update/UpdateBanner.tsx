import { useUpdateStore } from "../../lib/update/updateStore";

const LATER = "Later";
const RESTART_AND_UPDATE = "Restart & update";
const DOWNLOADING = "Downloading update… ";
const INSTALLED_RESTARTING = "Update installed — restarting…";
const DISMISS = "Dismiss";

const BOX =
  "fixed bottom-4 left-1/2 z-[60] flex min-w-[320px] -translate-x-1/2 items-center gap-3 rounded-lg border border-line bg-surface-raised px-4 py-3 text-xs text-fg shadow-lg";

/** Floating notice of an available update, its download and its installation (or why it failed). */
export function UpdateBanner() {
  const phase = useUpdateStore((s) => s.phase);
  const progress = useUpdateStore((s) => s.progress);
  const newVersion = useUpdateStore((s) => s.newVersion);
  const failure = useUpdateStore((s) => s.failure);
  const undone = useUpdateStore((s) => s.undone);
  const undoneNotice = useUpdateStore((s) => s.undoneNotice);

  if (phase === "available") {
    const { reset, downloadAndRestart } = useUpdateStore.getState();
    return (
      <div className={BOX} role="status" data-testid="update-banner">
        <span className="flex-1">
          Update <span className="font-semibold text-brand">v{newVersion}</span> is available.
        </span>
        <button type="button" className="text-fg-muted hover:text-fg" onClick={reset}>
          {LATER}
        </button>
        <button
          type="button"
          className="rounded-md bg-brand px-3 py-1 text-fg-on-accent hover:bg-brand-hover"
          onClick={() => void downloadAndRestart()}
        >
          {RESTART_AND_UPDATE}
        </button>
      </div>
    );
  }
  if (phase === "downloading") {
    return (
      <div className={`${BOX} flex-col items-stretch`} role="status" data-testid="update-banner">
        <span>
          {DOWNLOADING}
          {progress > 0 && `${progress}%`}
        </span>
        <div className="h-1 w-full overflow-hidden rounded bg-line">
          <div
            className="h-full bg-brand transition-all"
            style={{ width: `${progress}%` }}
            data-testid="update-progress"
          />
        </div>
      </div>
    );
  }
  if (phase === "ready") {
    return (
      <div className={BOX} role="status" data-testid="update-banner">
        {INSTALLED_RESTARTING}
      </div>
    );
  }
  if (phase === "error" && failure !== null)
    return <Warning text={failure} onDismiss={useUpdateStore.getState().reset} />;
  if (undoneNotice && undone)
    return (
      <Warning
        text={`Update v${undone} could not start and was undone.`}
        onDismiss={useUpdateStore.getState().dismissUndone}
      />
    );
  return null;
}

function Warning({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <div className={BOX} role="alert" data-testid="update-banner">
      <span className="flex-1 text-danger">⚠ {text}</span>
      <button type="button" className="text-fg-muted hover:text-fg" onClick={onDismiss}>
        {DISMISS}
      </button>
    </div>
  );
}
