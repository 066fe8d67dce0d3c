import { useState } from "react";
import { useBusyAction } from "../../components/useBusyAction";
import type { LearningNote } from "../../lib/api/types";
import { categoryClasses, categoryLabel } from "./categories";
import { deleteLearningNote } from "./contextController";
import { CutText } from "./CutText";
import { ImportanceStars } from "./ImportanceStars";
import { formatMemoryTime } from "./memoryFormat";
import { CANCEL, CONFIRM, DELETE_NOTE, DELETE_NOTE_TIP } from "./texts";

const NOTE_CUT = 200;

/** One learning note; deleting it asks for a confirmation in place, which stays when the deletion fails. */
export function LearningNoteCard({ note }: { note: LearningNote }) {
  const [confirming, setConfirming] = useState(false);
  const { busy: deleting, run } = useBusyAction();

  // A deleted note's card is gone with it; a failure (already logged) only frees the buttons again.
  const confirm = () =>
    run(async () => {
      if (!(await deleteLearningNote(note.note_id))) throw new Error();
    });

  return (
    <div className="rounded-lg border border-line bg-surface-raised px-3 py-2" data-testid="learning-note">
      <div className="flex flex-wrap items-center gap-1.5 text-[11px]">
        <span className={`rounded-full border px-1.5 ${categoryClasses(note.category)}`}>
          {categoryLabel(note.category)}
        </span>
        <ImportanceStars importance={note.importance} />
        {note.tags.map((tag, i) => (
          <span key={`${tag}-${i}`} className="rounded-full bg-surface-active px-1.5 text-fg-muted">
            {tag}
          </span>
        ))}
        <span className="text-fg-faint">{formatMemoryTime(note.created_at)}</span>
        <span className="ml-auto flex items-center gap-1">
          {confirming ? (
            <>
              <button
                type="button"
                disabled={deleting}
                onClick={() => void confirm()}
                className="rounded px-1.5 text-danger hover:bg-danger-bg disabled:opacity-50"
              >
                {CONFIRM}
              </button>
              <button
                type="button"
                disabled={deleting}
                onClick={() => setConfirming(false)}
                className="rounded px-1.5 text-fg-muted hover:bg-surface-hover"
              >
                {CANCEL}
              </button>
            </>
          ) : (
            <button
              type="button"
              title={DELETE_NOTE_TIP}
              aria-label={DELETE_NOTE_TIP}
              onClick={() => setConfirming(true)}
              className="rounded px-1 text-fg-muted hover:text-danger"
            >
              {DELETE_NOTE}
            </button>
          )}
        </span>
      </div>
      <CutText text={note.content} max={NOTE_CUT} className="mt-1 whitespace-pre-wrap break-words text-sm text-fg" />
    </div>
  );
}
