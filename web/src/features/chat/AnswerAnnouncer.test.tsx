import { act, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage } from "../../lib/agents/runtimeTypes";
import { ANNOUNCED_MS, AnswerAnnouncer } from "./AnswerAnnouncer";
import { MessageList } from "./MessageList";
import { renderInScope, resetChatStores, setRuntime } from "./chat.testkit";

const user = (id: string, text: string): ChatMessage => ({
  id,
  role: "user",
  parts: [{ type: "text", content: text }],
  timestamp: new Date(0),
});
const answer = (id: string, runId: string, texts: string[]): ChatMessage => ({
  id,
  role: "agent",
  runId,
  parts: [
    { type: "thinking", content: "pondering", done: true, startedAt: 0 },
    ...texts.map((content) => ({ type: "text" as const, content })),
  ],
  timestamp: new Date(0),
});

const region = () => screen.getByTestId("answer-announcer");

beforeEach(() => {
  resetChatStores();
  Element.prototype.scrollIntoView = () => {};
});
afterEach(() => vi.useRealTimers());

describe("AnswerAnnouncer", () => {
  it("says nothing while an answer streams and the whole answer, drawn as shown, once its run ends", () => {
    setRuntime({ activeRunId: "r1", messages: [user("u1", "hi"), answer("m1", "r1", ["Hel"])] });
    renderInScope(
      <>
        <MessageList />
        <AnswerAnnouncer />
      </>,
    );
    expect(region()).toHaveAttribute("aria-live", "polite");
    act(() => setRuntime({ messages: [user("u1", "hi"), answer("m1", "r1", ["Hello **there**", "- one\n- two"])] }));
    expect(region()).toHaveTextContent(/^$/);

    act(() => setRuntime({ activeRunId: null }));
    // The Markdown as the list draws it, without its marks; the thinking is not read out.
    expect(region().textContent).toMatch(/^Hello there\s+one\s*two$/);
    expect(region()).not.toHaveTextContent("pondering");
  });

  it("reads the same words again for a later answer, and nothing for an answer without text", () => {
    setRuntime({ activeRunId: "r1", messages: [answer("m1", "r1", ["Done."])] });
    renderInScope(<AnswerAnnouncer />);
    act(() => setRuntime({ activeRunId: null }));
    const first = region().firstElementChild;
    expect(first).toHaveTextContent("Done.");

    act(() =>
      setRuntime({ activeRunId: "r2", messages: [answer("m1", "r1", ["Done."]), answer("m2", "r2", ["Done."])] }),
    );
    act(() => setRuntime({ activeRunId: null }));
    expect(region().firstElementChild).toHaveTextContent("Done.");
    expect(region().firstElementChild).not.toBe(first);

    act(() => setRuntime({ activeRunId: "r3", messages: [answer("m3", "r3", [""])] }));
    act(() => setRuntime({ activeRunId: null }));
    expect(region().firstElementChild).toHaveTextContent("Done.");
  });

  it("takes the answer out again a while after saying it", () => {
    vi.useFakeTimers();
    setRuntime({ activeRunId: "r1", messages: [answer("m1", "r1", ["Said once"])] });
    renderInScope(<AnswerAnnouncer />);
    act(() => setRuntime({ activeRunId: null }));
    act(() => vi.advanceTimersByTime(ANNOUNCED_MS - 1));
    expect(region()).toHaveTextContent("Said once");
    act(() => vi.advanceTimersByTime(1));
    expect(region()).toHaveTextContent(/^$/);
  });

  it("forgets what it said when the chat is cleared", () => {
    setRuntime({ activeRunId: "r1", messages: [answer("m1", "r1", ["Secret plan"])] });
    renderInScope(<AnswerAnnouncer />);
    act(() => setRuntime({ activeRunId: null }));
    expect(region()).toHaveTextContent("Secret plan");
    act(() => setRuntime({ messages: [] }));
    expect(region()).toHaveTextContent(/^$/);
    act(() => setRuntime({ messages: [user("u2", "again")] }));
    expect(region()).toHaveTextContent(/^$/);
  });
});
