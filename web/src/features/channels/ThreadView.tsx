import { useEffect, useRef, type KeyboardEvent } from "react";
import { ErrorLine } from "../../components/ErrorBanner";
import { PRIMARY_BUTTON } from "../../components/buttonStyles";
import type { Agent, ChannelMessageRecord, Conversation } from "../../lib/api/types";
import { conversationTitle, isJoined, isMine, kindLabel, senderLabel } from "./channelLabels";
import { BACK, BACK_TIP, JOIN, NOT_JOINED, PLACEHOLDER, SEND } from "./texts";

export interface ThreadViewProps {
  conversation: Conversation;
  messages: readonly ChannelMessageRecord[];
  agents: readonly Agent[];
  userId: string | null;
  draft: string;
  sending: boolean;
  error: string | null;
  onBack(): void;
  onDraft(text: string): void;
  onSend(): void;
  onJoin(): void;
}

/** One conversation's messages, with the composer once the user has joined it. */
export function ThreadView(props: ThreadViewProps) {
  const { conversation, messages, agents, userId, draft, sending, error } = props;
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth" });
  }, [messages]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      props.onSend();
    }
  };

  return (
    <div data-testid="thread-view" className="flex h-full max-w-[768px] flex-col gap-3">
      <div className="flex items-center gap-2">
        <button
          type="button"
          title={BACK_TIP}
          aria-label={BACK_TIP}
          onClick={props.onBack}
          className="rounded px-2 py-0.5 text-fg-muted hover:bg-surface-hover hover:text-fg"
        >
          {BACK}
        </button>
        <h1 className="min-w-0 truncate text-lg font-semibold text-fg">{conversationTitle(conversation, agents)}</h1>
        <span className="text-xs text-fg-muted">{kindLabel(conversation.kind)}</span>
      </div>
      {error !== null && <ErrorLine message={error} />}
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto" data-testid="thread-messages">
        {messages.map((m) => {
          const mine = isMine(m, userId);
          return (
            <div
              key={m.id}
              data-testid="thread-message"
              data-mine={mine}
              className={`flex max-w-[80%] flex-col ${mine ? "self-end items-end" : "self-start items-start"}`}
            >
              <span className="text-xs text-fg-muted">{senderLabel(m, agents, userId)}</span>
              <span
                className={`whitespace-pre-wrap break-words rounded-lg px-3 py-2 text-sm ${
                  mine ? "bg-accent text-fg-on-accent" : "bg-surface-raised text-fg"
                }`}
              >
                {m.body}
              </span>
            </div>
          );
        })}
        <div ref={end} />
      </div>
      {isJoined(conversation, userId) ? (
        <div className="flex items-end gap-2">
          <textarea
            rows={2}
            value={draft}
            placeholder={PLACEHOLDER}
            onChange={(e) => props.onDraft(e.target.value)}
            onKeyDown={onKeyDown}
            className="min-w-0 flex-1 resize-none rounded-md border border-line bg-surface-input px-3 py-2 text-sm text-fg"
          />
          <button
            type="button"
            className={PRIMARY_BUTTON}
            disabled={sending || draft.trim() === ""}
            onClick={props.onSend}
          >
            {SEND}
          </button>
        </div>
      ) : (
        <div className="flex items-center gap-3 rounded-md border border-line px-3 py-2 text-sm text-fg-muted">
          <span className="flex-1">{NOT_JOINED}</span>
          <button type="button" className={PRIMARY_BUTTON} onClick={props.onJoin}>
            {JOIN}
          </button>
        </div>
      )}
    </div>
  );
}
