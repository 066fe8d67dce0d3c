import { act, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { EMPTY_HINT, EMPTY_TITLE, MessageList } from "./MessageList";
import { AGENT, fakeConnection, registerConnection, renderInScope, resetChatStores } from "./test-support";

const scrolls: ScrollBehavior[] = [];

beforeEach(() => {
  resetChatStores();
  scrolls.length = 0;
  Element.prototype.scrollIntoView = vi.fn(function (arg?: boolean | ScrollIntoViewOptions) {
    scrolls.push(typeof arg === "object" ? (arg.behavior ?? "auto") : "auto");
  });
});

const store = () => useAgentRuntimeStore.getState();

describe("MessageList", () => {
  it("shows the empty state until the first message", () => {
    renderInScope(<MessageList />);
    expect(screen.getByText(EMPTY_TITLE)).toBeInTheDocument();
    expect(screen.getByText(EMPTY_HINT)).toBeInTheDocument();
    act(() => store().addUserMessage(AGENT, "u1", "hello"));
    expect(screen.queryByText(EMPTY_TITLE)).not.toBeInTheDocument();
    expect(screen.getByText("hello")).toBeInTheDocument();
  });

  it("stays pinned to the bottom: instantly on first draw and deltas, smoothly on new messages", () => {
    store().addUserMessage(AGENT, "u1", "hello");
    renderInScope(<MessageList />);
    expect(scrolls).toEqual(["auto"]);
    act(() => store().addAgentMessage(AGENT, "a1", "run-1"));
    expect(scrolls.at(-1)).toBe("smooth");
    act(() => store().appendTextDelta(AGENT, "run-1", "streamed"));
    act(() => store().appendTextDelta(AGENT, "run-1", " more"));
    expect(scrolls.slice(-2)).toEqual(["auto", "auto"]);
  });

  it("gives Retry the first text of the newest user message and offers actions under the last answer only", () => {
    const conn = fakeConnection();
    registerConnection(conn);
    const s = store();
    s.addUserMessage(AGENT, "u1", "first question");
    s.addAgentMessage(AGENT, "a1", "r1");
    s.appendTextDelta(AGENT, "r1", "answer one");
    s.addUserMessage(AGENT, "u2", "second question");
    s.addAgentMessage(AGENT, "a2", "r2");
    s.appendTextDelta(AGENT, "r2", "answer two");
    renderInScope(<MessageList />);
    expect(screen.getAllByTitle("Copy response")).toHaveLength(1);
    act(() => screen.getByTitle("Retry last message").click());
    expect(conn.sendMessage).toHaveBeenCalledWith("second question");
  });
});
