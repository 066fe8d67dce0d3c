import type { ReactNode } from "react";
import { ErrorBoundary } from "../../components/ErrorBoundary";
import { errorText } from "../../lib/format/errorText";
import type { ChatMessage } from "../../lib/agents/runtimeTypes";
import { useAgentId } from "./chatScope";

/** The area name a message's failure is reported under. */
export const MESSAGE_AREA = "Message";
export const SHOWN_PLAIN = "⚠ Shown as plain text: ";
const UNKNOWN_FAILURE = "it could not be drawn";

// Messages whose drawing failed, by agent and message id, for the life of the page. Their content fails
// the same way at every drawing (the tab shown again, the chat panel reopened), and a failure may have
// cost seconds: once is enough, afterwards they are drawn as plain text straight away.
const failed = new Map<string, string>();
const failureKey = (agentId: string, messageId: string) => `${agentId}\n${messageId}`;

function PlainMessage({ message, why }: { message: ChatMessage; why: string }) {
  const text = message.parts.flatMap((p) => (p.type === "text" ? [p.content] : [])).join("\n\n");
  return (
    <div className="flex min-w-0 shrink-0 flex-col gap-1" data-message-id={message.id} data-testid="plain-message">
      <div className="text-xs text-warn">{SHOWN_PLAIN + why}</div>
      <div className="chat-bubble-agent ml-7 min-w-0 whitespace-pre-wrap wrap-anywhere text-sm text-fg">{text}</div>
    </div>
  );
}

/**
 * One message that cannot be drawn takes only its own place: it shows its text as it came, with a line
 * saying why, and every other message, the tabs and the composer stay as they are.
 */
export function MessageBoundary({ message, children }: { message: ChatMessage; children: ReactNode }) {
  const key = failureKey(useAgentId(), message.id);
  const earlier = failed.get(key);
  if (earlier !== undefined) return <PlainMessage message={message} why={earlier} />;
  const why = (error: unknown) => errorText(error, UNKNOWN_FAILURE);
  return (
    <ErrorBoundary
      area={MESSAGE_AREA}
      fallback={(error) => <PlainMessage message={message} why={why(error)} />}
      onError={(error) => failed.set(key, why(error))}
    >
      {children}
    </ErrorBoundary>
  );
}
