import type { FileRecord } from "../../lib/api/types";
import { SECONDARY_BUTTON } from "../../components/buttonStyles";
import { CATEGORY_ICONS } from "./categoryIcons";
import { categoryOf } from "./fileCategories";
import { daysLeft, expiryBadge, formatAge, formatFileSize } from "./fileFormat";
import {
  CANCEL,
  CONFIRM,
  DELETE,
  DELETING,
  DOWNLOAD,
  EXPIRED,
  OPENING,
  SHARED_BY_AGENT,
  YOU_UPLOADED,
  deleteLabel,
  expiresIn,
} from "./texts";

const SMALL_BUTTON =
  "rounded-md border border-line px-2.5 py-1 text-xs text-fg hover:bg-surface-hover disabled:cursor-not-allowed disabled:opacity-50";

export interface FileRowProps {
  file: FileRecord;
  now: number;
  opening: boolean;
  deleting: boolean;
  confirming: boolean;
  onDownload(): void;
  onDelete(): void;
  onConfirm(): void;
  onCancel(): void;
}

/** One stored file: what it is, who added it, when, how long it stays, and its two actions. */
export function FileRow({ file, now, opening, deleting, confirming, ...on }: FileRowProps) {
  const Icon = CATEGORY_ICONS[categoryOf(file)];
  const badge = expiryBadge(daysLeft(file.expires_at, now));
  const expired = badge?.kind === "expired";
  return (
    <li className="flex flex-wrap items-center gap-x-3 gap-y-2 px-4 py-2.5" data-testid="file-row">
      <Icon size={18} className="shrink-0 text-fg-muted" aria-hidden />
      {/* The actions drop below the name when the column is too narrow for both. */}
      <div className="min-w-[10rem] flex-1">
        <div className="truncate text-sm font-medium text-fg" title={file.filename}>
          {file.filename}
        </div>
        <div className="flex flex-wrap gap-x-1 text-xs text-fg-muted">
          <span>{formatFileSize(file.size)}</span>
          <span>·</span>
          <span>{file.created_by === "agent" ? SHARED_BY_AGENT : YOU_UPLOADED}</span>
          <span>·</span>
          <span>{formatAge(file.created_at, now)}</span>
          {badge?.kind === "expired" && <span className="text-danger">{EXPIRED}</span>}
          {badge?.kind === "soon" && <span className="text-warn">{expiresIn(badge.days)}</span>}
        </div>
      </div>
      <div className="ml-auto flex shrink-0 gap-2">
        <button type="button" className={SMALL_BUTTON} disabled={opening || expired} onClick={on.onDownload}>
          {opening ? OPENING : DOWNLOAD}
        </button>
        {confirming ? (
          <>
            <button
              type="button"
              className={`${SMALL_BUTTON} border-danger-line text-danger hover:bg-danger-bg`}
              disabled={deleting}
              onClick={on.onConfirm}
            >
              {deleting ? DELETING : CONFIRM}
            </button>
            <button type="button" className={SMALL_BUTTON} disabled={deleting} onClick={on.onCancel}>
              {CANCEL}
            </button>
          </>
        ) : (
          <button
            type="button"
            className={`${SECONDARY_BUTTON} px-2.5 py-1 text-xs hover:text-danger`}
            aria-label={deleteLabel(file.filename)}
            onClick={on.onDelete}
          >
            {DELETE}
          </button>
        )}
      </div>
    </li>
  );
}
