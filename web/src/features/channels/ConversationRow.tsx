import { Trash2 } from "lucide-react";
import type { Agent, Conversation } from "../../lib/api/types";
import { chatAgent, conversationTitle, kindLabel, listTime } from "./channelLabels";
import { DELETE_CONFIRM, DELETE_TIP, DELETING, OPEN_IN_CHAT, VIEW } from "./texts";

export interface ConversationRowProps {
  conversation: Conversation;
  agents: readonly Agent[];
  confirming: boolean;
  deleting: boolean;
  onOpen(): void;
  onAskDelete(): void;
  onDelete(): void;
}

/** One conversation of the list: its title, kind and time, and its delete button. */
export function ConversationRow({
  conversation,
  agents,
  confirming,
  deleting,
  onOpen,
  onAskDelete,
  onDelete,
}: ConversationRowProps) {
  const inChat = chatAgent(conversation, agents) !== null;
  return (
    <li
      data-testid="conversation-row"
      data-conversation-id={conversation.id}
      className="flex items-center gap-3 rounded-md border border-line bg-surface-raised px-3 py-2 hover:bg-surface-hover"
    >
      <button type="button" onClick={onOpen} className="flex min-w-0 flex-1 items-center gap-3 text-left">
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-medium text-fg">{conversationTitle(conversation, agents)}</span>
          <span className="block text-xs text-fg-muted">
            {kindLabel(conversation.kind)}
            {" · "}
            {listTime(conversation)}
          </span>
        </span>
        <span className="shrink-0 text-xs text-accent">{inChat ? OPEN_IN_CHAT : VIEW}</span>
      </button>
      {deleting ? (
        <span className="w-14 text-center text-xs text-fg-muted">{DELETING}</span>
      ) : confirming ? (
        <button
          type="button"
          onClick={onDelete}
          className="w-14 rounded px-1 py-0.5 text-xs font-medium text-danger hover:bg-danger-bg"
        >
          {DELETE_CONFIRM}
        </button>
      ) : (
        <button
          type="button"
          title={DELETE_TIP}
          aria-label={DELETE_TIP}
          onClick={onAskDelete}
          className="flex w-14 justify-center rounded py-0.5 text-fg-muted hover:text-danger"
        >
          <Trash2 size={14} />
        </button>
      )}
    </li>
  );
}
