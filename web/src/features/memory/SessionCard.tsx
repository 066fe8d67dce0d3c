import { useEffect, useState } from "react";
import { MessageSquareShare } from "lucide-react";
import { BrailleSpinner } from "../../components/BrailleSpinner";
import { ErrorLine } from "../../components/ErrorBanner";
import type { MemorySession } from "../../lib/api/types";
import { loadSessionMessages } from "./conversationsController";
import { useConversationsStore } from "./conversationsStore";
import { cutText, formatMemoryTime, sessionTitle } from "./memoryFormat";
import { RunGroup } from "./RunGroup";
import { groupByRun } from "./runGroups";
import { CURRENT_BADGE, LOADING_MESSAGES, msgCount, NO_MESSAGES, OPEN_IN_CHAT_TIP } from "./texts";

const TITLE_CUT = 120;

/**
 * One stored session: its title and size; opened, its messages run by run (fetched the first time). The
 * open-in-chat button is offered only when there is an agent to open it in (`onOpenInChat`).
 */
export function SessionCard({
  session,
  defaultOpen,
  current,
  opening,
  onOpenInChat,
}: {
  session: MemorySession;
  defaultOpen: boolean;
  current: boolean;
  opening: boolean;
  onOpenInChat?: () => void;
}) {
  const [open, setOpen] = useState(defaultOpen);
  const id = session.session_id;
  useEffect(() => {
    if (open) void loadSessionMessages(id);
  }, [open, id]);
  const title = sessionTitle(session);

  return (
    <div className="rounded-lg border border-line bg-surface-raised" data-testid="session-card" data-session-id={id}>
      <div className="flex items-start gap-2 px-3 py-2">
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="min-w-0 flex-1 text-left"
        >
          <span className="flex items-center gap-2">
            <span title={title} className="min-w-0 truncate text-sm text-fg">
              {cutText(title, TITLE_CUT).shown}
            </span>
            {current && (
              <span className="shrink-0 rounded-full bg-success-bg px-1.5 text-[10px] text-success">
                {CURRENT_BADGE}
              </span>
            )}
          </span>
          <span className="mt-0.5 block text-[11px] text-fg-muted">
            {`${msgCount(session.message_count)} · ${formatMemoryTime(session.updated_at)}`}
          </span>
        </button>
        {onOpenInChat !== undefined && (
          <button
            type="button"
            title={OPEN_IN_CHAT_TIP}
            aria-label={OPEN_IN_CHAT_TIP}
            disabled={opening}
            onClick={onOpenInChat}
            className="shrink-0 rounded-md p-1 text-fg-muted hover:bg-surface-hover hover:text-fg disabled:cursor-wait"
          >
            {opening ? <BrailleSpinner className="text-accent" /> : <MessageSquareShare size={15} />}
          </button>
        )}
      </div>
      {open && (
        <div className="border-t border-line px-3 py-2">
          <SessionMessagesView sessionId={id} />
        </div>
      )}
    </div>
  );
}

function SessionMessagesView({ sessionId }: { sessionId: string }) {
  const entry = useConversationsStore((s) => s.messages[sessionId]);
  if (entry === undefined || entry.status === "loading") {
    return (
      <p className="text-xs text-fg-muted">
        <BrailleSpinner />
        {LOADING_MESSAGES}
      </p>
    );
  }
  if (entry.status === "failed") return <ErrorLine message={entry.error} />;
  if (entry.items.length === 0) return <p className="text-xs text-fg-muted">{NO_MESSAGES}</p>;
  const groups = groupByRun(entry.items);
  return (
    <div className="flex flex-col gap-2">
      {groups.map((group, i) => (
        <RunGroup
          key={`${group.runId}-${i}`}
          runId={group.runId}
          messages={group.messages}
          defaultOpen={i === groups.length - 1}
        />
      ))}
    </div>
  );
}
