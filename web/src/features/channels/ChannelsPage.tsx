import { useEffect } from "react";
import { BrailleSpinner } from "../../components/BrailleSpinner";
import { ErrorLine } from "../../components/ErrorBanner";
import { LoadedContent } from "../../components/LoadedContent";
import { currentUserId } from "./channelLabels";
import {
  closeThread,
  createConversation,
  deleteConversation,
  joinOpenThread,
  loadPage,
  openConversation,
  sendDraft,
  startChannelsPage,
} from "./channelsController";
import { askDelete, closeDialog, openDialog, setDraft, useChannelsStore } from "./channelsStore";
import { ConversationRow } from "./ConversationRow";
import { NewConversationDialog } from "./NewConversationDialog";
import { ThreadView } from "./ThreadView";
import { EMPTY, HEADER, LOADING, NEW_BUTTON } from "./texts";

/** The messaging channel's conversations, one thread at a time, with live updates from the stream. */
export function ChannelsPage() {
  useEffect(() => startChannelsPage(), []);
  const s = useChannelsStore();
  const open = s.openId === null ? undefined : s.conversations.find((c) => c.id === s.openId);

  if (s.loading) {
    return (
      <p className="flex items-center gap-2 text-sm text-fg-muted">
        <BrailleSpinner />
        {LOADING}
      </p>
    );
  }

  return (
    <>
      {open !== undefined ? (
        <ThreadView
          conversation={open}
          messages={s.messages}
          agents={s.agents}
          userId={currentUserId()}
          draft={s.draft}
          sending={s.sending}
          error={s.error}
          onBack={closeThread}
          onDraft={setDraft}
          onSend={() => void sendDraft()}
          onJoin={() => void joinOpenThread()}
        />
      ) : (
        <div className="flex max-w-[768px] flex-col gap-3">
          <div className="flex items-center gap-2">
            <h1 className="mr-auto text-lg font-semibold text-fg">{HEADER}</h1>
            <button
              type="button"
              onClick={openDialog}
              className="rounded-md border border-line px-2.5 py-1 text-sm text-fg hover:bg-surface-hover"
            >
              {NEW_BUTTON}
            </button>
          </div>
          <LoadedContent state={s} onReload={() => void loadPage()}>
            {s.error !== null && <ErrorLine message={s.error} />}
            {s.conversations.length === 0 ? (
              <p className="py-10 text-center text-sm text-fg-muted">{EMPTY}</p>
            ) : (
              <ul className="flex flex-col gap-2">
                {s.conversations.map((c) => (
                  <ConversationRow
                    key={c.id}
                    conversation={c}
                    agents={s.agents}
                    confirming={s.confirmDeleteId === c.id}
                    deleting={s.deletingId === c.id}
                    onOpen={() => openConversation(c)}
                    onAskDelete={() => askDelete(c.id)}
                    onDelete={() => void deleteConversation(c.id)}
                  />
                ))}
              </ul>
            )}
          </LoadedContent>
        </div>
      )}
      {s.dialogOpen && (
        <NewConversationDialog
          agents={s.agents}
          creating={s.creating}
          error={s.dialogError}
          onCreate={(kind, ids) => void createConversation(kind, ids)}
          onClose={closeDialog}
        />
      )}
    </>
  );
}
