import { memo } from "react";
import { Check, Copy, RotateCcw } from "lucide-react";
import type { ChatMessage, MessagePart } from "../../lib/agents/runtimeTypes";
import { BrandAvatar } from "../../components/BrandAvatar";
import { PRODUCT_NAME } from "../../components/brand";
import { AgentMarkdown } from "./markdown/AgentMarkdown";
import { AttachmentChip } from "./AttachmentChip";
import { TypingIndicator } from "./TypingIndicator";
import { pulsing } from "../../components/pulse";
import { useClipboardCopy } from "../../components/useClipboardCopy";
import { useAgentConnection, useAgentRuntime } from "./chatScope";
import { FsApprovalCard, ShellApprovalCard } from "./parts/ApprovalCards";
import { SkillSuggestionCard } from "./parts/SkillSuggestionCard";
import { ThinkingBlock } from "./parts/ThinkingBlock";
import { ToolCallBlock } from "./parts/ToolCallBlock";

const COPIED_MS = 2000;

function textOf(parts: MessagePart[]): string[] {
  return parts.flatMap((p) => (p.type === "text" ? [p.content] : []));
}

// One formatter for every message header: making one per call is costly while an answer streams.
const TIME_OF_DAY = new Intl.DateTimeFormat([], { hour: "2-digit", minute: "2-digit" });

function timeOfDay(date: Date): string {
  return TIME_OF_DAY.format(date);
}

// Messages never shrink in the list's column: a full list scrolls instead of squashing its notes.
// The dashboard's own notes keep their line breaks and column spacing; a line wider than the chat wraps
// rather than running past its edge.
function SystemMessage({ message }: { message: ChatMessage }) {
  return (
    <div
      data-testid="system-note"
      className="shrink-0 whitespace-pre-wrap wrap-anywhere rounded border border-line bg-surface-raised p-2 font-mono text-xs text-fg-muted"
    >
      {textOf(message.parts).join("")}
    </div>
  );
}

function UserMessage({ message }: { message: ChatMessage }) {
  const attachments = message.parts.filter((p) => p.type === "attachment");
  // Plain text, its line breaks kept (pasted text keeps its shape); long words wrap inside the bubble.
  const text = textOf(message.parts).join("");
  return (
    <div className="flex shrink-0 flex-col items-end gap-1">
      {attachments.length > 0 && (
        <div className="flex max-w-[85%] flex-wrap justify-end gap-1">
          {attachments.map((a, i) => (
            <AttachmentChip key={i} part={a} />
          ))}
        </div>
      )}
      <div className="chat-bubble-user whitespace-pre-wrap wrap-anywhere">{text}</div>
    </div>
  );
}

const PartView = memo(function PartView({ part, runId, caret }: { part: MessagePart; runId: string; caret: boolean }) {
  switch (part.type) {
    case "thinking":
      return <ThinkingBlock part={part} />;
    case "tool_call":
      return <ToolCallBlock part={part} />;
    case "shell_approval":
      return <ShellApprovalCard part={part} runId={runId} />;
    case "fs_approval":
      return <FsApprovalCard part={part} runId={runId} />;
    case "skill_suggestion":
      return <SkillSuggestionCard part={part} />;
    case "text":
      if (!part.content) return null;
      return (
        <>
          <AgentMarkdown content={part.content} />
          {caret && (
            <span
              ref={pulsing}
              data-testid="stream-caret"
              className="inline-block h-[0.875rem] w-[2px] animate-pulse bg-fg align-middle"
            />
          )}
        </>
      );
    default:
      return null;
  }
});

function CopyRetry({ fullText, lastUserText }: { fullText: string; lastUserText?: string }) {
  const connection = useAgentConnection();
  const { copied, copy } = useClipboardCopy<"answer">(COPIED_MS);

  return (
    <div className="ml-7 flex gap-2 text-xs text-fg-muted">
      <button
        type="button"
        title="Copy response"
        className="flex items-center gap-1 hover:text-fg"
        onClick={() => void copy(fullText, "answer")}
      >
        {copied ? <Check size={12} /> : <Copy size={12} />}
        {copied ? "Copied!" : "Copy"}
      </button>
      {lastUserText && (
        <button
          type="button"
          title="Retry last message"
          className="flex items-center gap-1 hover:text-fg"
          onClick={() => connection?.sendMessage(lastUserText)}
        >
          <RotateCcw size={12} /> Retry
        </button>
      )}
    </div>
  );
}

function AgentMessage({ message, isLastAgentMessage, lastUserText }: MessageViewProps) {
  const activeRunId = useAgentRuntime((rt) => rt.activeRunId);
  const active = !!message.runId && message.runId === activeRunId;
  const texts = textOf(message.parts);
  const fullText = texts.join("\n\n");
  const showActions = isLastAgentMessage && !active && fullText !== "";
  let lastText = -1;
  message.parts.forEach((p, i) => {
    if (p.type === "text") lastText = i;
  });
  const runId = message.runId ?? "";

  return (
    <div className="flex min-w-0 shrink-0 flex-col gap-1" data-message-id={message.id}>
      <div className="flex items-center gap-1.5">
        <BrandAvatar size={20} />
        <span className="text-xs text-fg-muted">{PRODUCT_NAME}</span>
        <span className="text-xs text-fg-faint">{timeOfDay(message.timestamp)}</span>
      </div>
      <div className="chat-bubble-agent ml-7 min-w-0 wrap-anywhere">
        {message.parts.length === 0 && active ? (
          <TypingIndicator />
        ) : (
          message.parts.map((part, i) => (
            <PartView key={i} part={part} runId={runId} caret={active && i === lastText} />
          ))
        )}
      </div>
      {showActions && <CopyRetry fullText={fullText} lastUserText={lastUserText} />}
    </div>
  );
}

export interface MessageViewProps {
  message: ChatMessage;
  isLastAgentMessage: boolean;
  lastUserText?: string;
}

/** One message, drawn by its role. Unchanged messages are not redrawn while an answer streams. */
export const MessageView = memo(function MessageView(props: MessageViewProps) {
  if (props.message.role === "system") return <SystemMessage message={props.message} />;
  if (props.message.role === "user") return <UserMessage message={props.message} />;
  return <AgentMessage {...props} />;
});
