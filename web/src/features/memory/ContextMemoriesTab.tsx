import { useEffect, useState, type ReactNode } from "react";
import { LoadingLine } from "../../components/BrailleSpinner";
import { ErrorLine } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import { CATEGORIES, categoryClasses, categoryLabel, chipCount } from "./categories";
import {
  chooseCategory,
  clearNotesSearch,
  loadAgentNotes,
  loadLearningNotes,
  loadSoul,
  searchNotes,
  startContextMemories,
} from "./contextController";
import { setNotesField, useContextStore } from "./contextStore";
import { CutText } from "./CutText";
import { LearningNoteCard } from "./LearningNoteCard";
import { SearchForm } from "./SearchForm";
import { formatMemoryTime } from "./memoryFormat";
import {
  AGENT_NOTE_LABEL,
  AGENT_NOTES_HEADING,
  AGENT_NOTES_NOTE,
  LEARNING_HEADING,
  LEARNING_NOTE,
  LOADING,
  LOADING_NOTES,
  NO_AGENT_NOTES,
  NO_NOTES,
  NO_NOTES_HINT,
  NO_NOTES_MARK,
  NO_SOUL,
  notesBadge,
  REFRESH,
  REFRESH_TIP,
  SEARCH,
  SEARCH_NOTES,
  SHOW_FEWER_NOTES,
  showAllNotes,
  SOUL_BOX_TITLE,
  SOUL_HEADING,
  SOUL_NOTE,
} from "./texts";

const SOUL_CUT = 600;
const AGENT_NOTES_SHOWN = 5;

/** The context every run receives: the injected persona, the agent's own notes and the learning notes. */
export function ContextMemoriesTab() {
  useEffect(() => startContextMemories(), []);
  return (
    <div className="flex flex-col gap-5" data-testid="context-tab">
      <SoulSection />
      <AgentNotesSection />
      <LearningNotesSection />
    </div>
  );
}

function SectionHeading({ title, note, children }: { title: string; note: string; children?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <h2 className="text-sm font-semibold text-fg">{title}</h2>
      <span className="text-[11px] text-fg-muted">{note}</span>
      {children}
    </div>
  );
}

const Badge = ({ children }: { children: ReactNode }) => (
  <span className="rounded-full bg-surface-active px-2 py-0.5 text-[10px] text-fg-muted">{children}</span>
);

const loadingLine = <p className="text-xs text-fg-muted">{LOADING}</p>;

function SoulSection() {
  const loading = useContextStore((s) => s.soulLoading);
  const loaded = useContextStore((s) => s.soulLoaded);
  const error = useContextStore((s) => s.soulError);
  const soul = useContextStore((s) => s.soul);
  return (
    <section className="flex flex-col gap-2" data-testid="soul-section">
      <SectionHeading title={SOUL_HEADING} note={SOUL_NOTE} />
      <LoadedContent state={{ loaded, loading, error }} onReload={() => void loadSoul()} pending={loadingLine}>
        {soul === null ? (
          <p className="text-xs text-fg-muted">{NO_SOUL}</p>
        ) : (
          <div className="rounded-lg border border-line bg-surface-raised px-3 py-2" data-testid="soul">
            <p className="mb-1 text-[11px] font-semibold text-cat-purple">{SOUL_BOX_TITLE}</p>
            <CutText text={soul} max={SOUL_CUT} className="whitespace-pre-wrap break-words font-mono text-xs text-fg" />
          </div>
        )}
      </LoadedContent>
    </section>
  );
}

function AgentNotesSection() {
  const loading = useContextStore((s) => s.agentNotesLoading);
  const loaded = useContextStore((s) => s.agentNotesLoaded);
  const error = useContextStore((s) => s.agentNotesError);
  const notes = useContextStore((s) => s.agentNotes);
  const [all, setAll] = useState(false);
  const shown = all ? notes : notes.slice(-AGENT_NOTES_SHOWN);
  return (
    <section className="flex flex-col gap-2" data-testid="agent-notes-section">
      <SectionHeading title={AGENT_NOTES_HEADING} note={AGENT_NOTES_NOTE}>
        {notes.length > 0 && <Badge>{notes.length}</Badge>}
      </SectionHeading>
      <LoadedContent state={{ loaded, loading, error }} onReload={() => void loadAgentNotes()} pending={loadingLine}>
        {notes.length === 0 ? (
          <p className="text-xs text-fg-muted">{NO_AGENT_NOTES}</p>
        ) : (
          <div className="flex flex-col gap-1.5">
            {shown.map((note, i) => (
              <div key={i} className="rounded-md border border-line px-3 py-1.5" data-testid="agent-note">
                <p className="text-[11px]">
                  <span className="font-semibold text-cat-teal">{AGENT_NOTE_LABEL}</span>
                  <span className="ml-2 text-fg-faint">{formatMemoryTime(note.created_at)}</span>
                </p>
                <p className="whitespace-pre-wrap break-words text-sm text-fg">{note.content}</p>
              </div>
            ))}
            {notes.length > AGENT_NOTES_SHOWN && (
              <button
                type="button"
                onClick={() => setAll((a) => !a)}
                className="self-start text-[11px] text-accent hover:underline"
              >
                {all ? SHOW_FEWER_NOTES : showAllNotes(notes.length)}
              </button>
            )}
          </div>
        )}
      </LoadedContent>
    </section>
  );
}

function LearningNotesSection() {
  const loading = useContextStore((s) => s.notesLoading);
  const loaded = useContextStore((s) => s.notesLoaded);
  const error = useContextStore((s) => s.notesError);
  const notes = useContextStore((s) => s.notes);
  const category = useContextStore((s) => s.category);
  const field = useContextStore((s) => s.field);
  const query = useContextStore((s) => s.query);

  const loadingNotes = <LoadingLine text={LOADING_NOTES} testId="notes-loading" size="text-xs" />;
  let body: ReactNode;
  if (loading) body = loadingNotes;
  else if (notes.length === 0) {
    body = error === null && (
      <div
        className="flex flex-col items-center gap-1 py-6 text-center text-sm text-fg-muted"
        data-testid="notes-empty"
      >
        <span className="text-2xl" aria-hidden="true">
          {NO_NOTES_MARK}
        </span>
        <p>{NO_NOTES}</p>
        <p className="text-xs">{NO_NOTES_HINT}</p>
      </div>
    );
  } else {
    body = (
      <div className="flex flex-col gap-2">
        {notes.map((note, i) => (
          <LearningNoteCard key={note.note_id || `#${i}`} note={note} />
        ))}
      </div>
    );
  }

  return (
    <section className="flex flex-col gap-2" data-testid="learning-section">
      <SectionHeading title={LEARNING_HEADING} note={LEARNING_NOTE}>
        {loaded && <Badge>{notesBadge(notes.length)}</Badge>}
        <button
          type="button"
          title={REFRESH_TIP}
          aria-label={REFRESH_TIP}
          onClick={() => void loadLearningNotes()}
          className="rounded px-1 text-fg-muted hover:bg-surface-hover hover:text-fg"
        >
          {REFRESH}
        </button>
      </SectionHeading>
      <SearchForm
        value={field}
        placeholder={SEARCH_NOTES}
        onChange={setNotesField}
        onSearch={searchNotes}
        active={query !== ""}
        onClear={clearNotesSearch}
        buttonLabel={SEARCH}
        buttonDisabled={loading}
      />
      <LoadedContent
        state={{ loaded, loading, error }}
        onReload={() => void loadLearningNotes()}
        pending={loadingNotes}
      >
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Categories" data-testid="category-chips">
          {CATEGORIES.map((c) => (
            <button
              key={c}
              type="button"
              aria-pressed={c === category}
              onClick={() => chooseCategory(c)}
              className={`rounded-full border px-2 py-0.5 text-[11px] ${
                c === category ? "bg-surface-active" : "hover:bg-surface-hover"
              } ${categoryClasses(c)}`}
            >
              {`${categoryLabel(c)} ${chipCount(notes, c)}`}
            </button>
          ))}
        </div>
        {error !== null && <ErrorLine message={error} />}
        {body}
      </LoadedContent>
    </section>
  );
}
