import { useCallback, useLayoutEffect, useRef } from "react";
import { BRAND_INITIAL } from "../../components/brand";
import type { ChatMessage } from "../../lib/agents/runtimeTypes";
import { MessageBoundary } from "./MessageBoundary";
import { MessageView } from "./MessageView";
import { useAgentRuntime } from "./chatScope";
import { ContentGrowthProvider, useStayAtBottomOnResize } from "./stayAtBottom";

export const EMPTY_TITLE = "Ask Zideve AI anything";
export const EMPTY_HINT = "Thinking & tool calls shown inline";

function lastUserTextOf(messages: ChatMessage[]): string | undefined {
  for (let i = messages.length - 1; i >= 0; i--) {
    if (messages[i].role !== "user") continue;
    const first = messages[i].parts.find((p) => p.type === "text");
    return first?.type === "text" ? first.content : undefined;
  }
  return undefined;
}

/** The conversation of the scope's agent, or the empty chat's greeting. */
export function MessageList() {
  const empty = useAgentRuntime((rt) => rt.messages.length === 0);
  // The conversation unmounts when the chat is emptied: a mounted component keeps the state of its
  // previous render, which would hold on to every message of the cleared conversation.
  return empty ? <EmptyChat /> : <Conversation />;
}

function EmptyChat() {
  return (
    <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-1 p-4 text-center">
      <div className="text-4xl font-bold text-brand">{BRAND_INITIAL}</div>
      <div className="text-sm text-fg">{EMPTY_TITLE}</div>
      <div className="text-xs text-fg-muted">{EMPTY_HINT}</div>
    </div>
  );
}

/** The messages, kept scrolled to the newest line while an answer streams. */
function Conversation() {
  const messages = useAgentRuntime((rt) => rt.messages);
  const bottom = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useStayAtBottomOnResize(list, bottom);
  const previousCount = useRef<number | null>(null);

  const pendingScroll = useRef<{ frame: number; smooth: boolean } | null>(null);

  // Deltas arrive faster than frames: scroll once per frame, after the last change, so a streaming answer
  // does not force a layout per event. A new message in that frame makes the scroll smooth.
  const scrollSoon = useCallback((smooth: boolean) => {
    const pending = pendingScroll.current;
    if (pending) {
      pending.smooth ||= smooth;
      return;
    }
    const next = { frame: 0, smooth };
    next.frame = requestAnimationFrame(() => {
      pendingScroll.current = null;
      bottom.current?.scrollIntoView?.({ behavior: next.smooth ? "smooth" : "auto", block: "end" });
    });
    pendingScroll.current = next;
  }, []);
  // An answer drawn over several frames grows after its last change: followed like a streamed piece.
  const grew = useCallback(() => scrollSoon(false), [scrollSoon]);

  useLayoutEffect(() => {
    const first = previousCount.current === null;
    const smooth = !first && previousCount.current !== messages.length;
    previousCount.current = messages.length;
    if (first) {
      bottom.current?.scrollIntoView?.({ behavior: "auto", block: "end" });
      return;
    }
    scrollSoon(smooth);
  }, [messages, scrollSoon]);

  useLayoutEffect(
    () => () => {
      if (pendingScroll.current) cancelAnimationFrame(pendingScroll.current.frame);
    },
    [],
  );

  let lastAgent = -1;
  messages.forEach((m, i) => {
    if (m.role === "agent") lastAgent = i;
  });
  const lastUserText = lastUserTextOf(messages);

  return (
    <ContentGrowthProvider value={grew}>
      <div ref={list} className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3" data-testid="message-list">
        {messages.map((m, i) => (
          <MessageBoundary key={m.id} message={m}>
            <MessageView message={m} isLastAgentMessage={i === lastAgent} lastUserText={lastUserText} />
          </MessageBoundary>
        ))}
        <div ref={bottom} />
      </div>
    </ContentGrowthProvider>
  );
}
