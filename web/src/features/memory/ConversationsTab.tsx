import { useEffect } from "react";
import { LoadingLine } from "../../components/BrailleSpinner";
import { ErrorBanner } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import {
  clearSearch,
  loadMore,
  openInChat,
  PAGE_SIZE,
  reloadSessions,
  search,
  startConversations,
} from "./conversationsController";
import { setSearchField, useConversationsStore } from "./conversationsStore";
import { SearchForm } from "./SearchForm";
import { SessionCard } from "./SessionCard";
import { useCurrentSessionId, useTargetAgent } from "./targetAgent";
import {
  ALL_LOADED,
  CONVERSATIONS_ICON,
  LOADING_MORE,
  LOADING_SESSIONS,
  loadMore as loadMoreText,
  NO_SESSIONS,
  NO_SESSIONS_HINT,
  noMatch,
  SEARCH,
  SEARCH_BUSY,
  SEARCH_CONVERSATIONS,
  SEARCH_HINT,
  searchingFor,
  SHOW_ALL_CONVERSATIONS,
} from "./texts";

/** The stored chat sessions, searchable, fifteen at a time, each readable and reopenable in the chat. */
export function ConversationsTab() {
  useEffect(() => startConversations(), []);
  const agent = useTargetAgent();
  const currentSessionId = useCurrentSessionId(agent);
  const sessions = useConversationsStore((s) => s.sessions);
  const loading = useConversationsStore((s) => s.loading);
  const loaded = useConversationsStore((s) => s.loaded);
  const loadingMore = useConversationsStore((s) => s.loadingMore);
  const error = useConversationsStore((s) => s.error);
  const more = useConversationsStore((s) => s.more);
  const field = useConversationsStore((s) => s.field);
  const query = useConversationsStore((s) => s.query);
  const opening = useConversationsStore((s) => s.opening);
  const loadingSessions = <LoadingLine text={LOADING_SESSIONS} testId="sessions-loading" />;

  return (
    <div className="flex flex-col gap-3" data-testid="conversations-tab">
      <div>
        <SearchForm
          value={field}
          placeholder={SEARCH_CONVERSATIONS}
          onChange={setSearchField}
          onSearch={search}
          active={query !== ""}
          onClear={clearSearch}
          buttonLabel={loading ? SEARCH_BUSY : SEARCH}
        />
        <p className="mt-1 text-[11px] text-fg-muted" data-testid="search-hint">
          {query !== "" ? searchingFor(query) : SEARCH_HINT}
        </p>
      </div>

      <LoadedContent state={{ loaded, loading, error }} onReload={reloadSessions} pending={loadingSessions}>
        {error !== null && <ErrorBanner message={error} />}
        {sessions.length === 0 ? (
          loading ? (
            loadingSessions
          ) : (
            error === null && <EmptySessions query={query} />
          )
        ) : (
          <div className="flex flex-col gap-2">
            {sessions.map((session, i) => (
              <SessionCard
                key={session.session_id}
                session={session}
                defaultOpen={i === 0 && query === ""}
                current={session.session_id === currentSessionId}
                opening={opening === session.session_id}
                onOpenInChat={agent === undefined ? undefined : () => void openInChat(session.session_id, agent)}
              />
            ))}
            <ListFooter loading={loading} loadingMore={loadingMore} more={more} listed={sessions.length} />
          </div>
        )}
      </LoadedContent>
    </div>
  );
}

function EmptySessions({ query }: { query: string }) {
  return (
    <div
      className="flex flex-col items-center gap-1 py-10 text-center text-sm text-fg-muted"
      data-testid="sessions-empty"
    >
      <span className="text-2xl" aria-hidden="true">
        {CONVERSATIONS_ICON}
      </span>
      {query !== "" ? (
        <>
          <p>{noMatch(query)}</p>
          <button type="button" onClick={clearSearch} className="text-accent hover:underline">
            {SHOW_ALL_CONVERSATIONS}
          </button>
        </>
      ) : (
        <>
          <p>{NO_SESSIONS}</p>
          <p className="text-xs">{NO_SESSIONS_HINT}</p>
        </>
      )}
    </div>
  );
}

function ListFooter({
  loading,
  loadingMore,
  more,
  listed,
}: {
  loading: boolean;
  loadingMore: boolean;
  more: boolean;
  listed: number;
}) {
  if (loadingMore) return <p className="py-1 text-center text-xs text-fg-muted">{LOADING_MORE}</p>;
  if (more) {
    return (
      <button
        type="button"
        disabled={loading}
        onClick={loadMore}
        className="rounded-md border border-line py-1 text-xs text-fg-muted hover:bg-surface-hover hover:text-fg disabled:opacity-50"
      >
        {loadMoreText(PAGE_SIZE)}
      </button>
    );
  }
  if (listed >= PAGE_SIZE) return <p className="py-1 text-center text-xs text-fg-faint">{ALL_LOADED}</p>;
  return null;
}
