import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EMPTY_HINT, EMPTY_TITLE, MessageList } from "./MessageList";
import { AGENT, fakeConnection, registerConnection, renderInScope, resetChatStores } from "./chat.testkit";
import { chatSeed } from "../../lib/agents/runtime.testkit";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { DEFAULT_LIMITS } from "./markdown/streamingMarkdown";

const scrolls: ScrollBehavior[] = [];

beforeEach(() => {
  resetChatStores();
  scrolls.length = 0;
  Element.prototype.scrollIntoView = vi.fn(function (arg?: boolean | ScrollIntoViewOptions) {
    scrolls.push(typeof arg === "object" ? (arg.behavior ?? "auto") : "auto");
  });
});

afterEach(() => vi.useRealTimers());

describe("MessageList", () => {
  it("shows the empty state until the first message", () => {
    renderInScope(<MessageList />);
    expect(screen.getByText(EMPTY_TITLE)).toBeInTheDocument();
    expect(screen.getByText(EMPTY_HINT)).toBeInTheDocument();
    act(() => chatSeed.addUserMessage(AGENT, "u1", "hello"));
    expect(screen.queryByText(EMPTY_TITLE)).not.toBeInTheDocument();
    expect(screen.getByText("hello")).toBeInTheDocument();
  });

  it("lets go of the messages when the chat is cleared", async () => {
    setFlagsFromString("--expose-gc");
    const collect = runInNewContext("gc") as () => void;
    renderInScope(<MessageList />);
    act(() => chatSeed.addUserMessage(AGENT, "u1", "hello"));
    act(() => chatSeed.addUserMessage(AGENT, "u2", "again"));
    const cleared = new WeakRef(useAgentRuntimeStore.getState().runtimes[AGENT].messages[0]);
    act(() => chatSeed.clearMessages(AGENT));
    expect(screen.getByText(EMPTY_TITLE)).toBeInTheDocument();
    // A weak reference holds its target until the current task ends.
    await new Promise((done) => setTimeout(done, 0));
    collect();
    expect(cleared.deref()).toBeUndefined();
  });

  it("stays pinned to the bottom: instantly on first draw and deltas, smoothly on new messages", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    chatSeed.addUserMessage(AGENT, "u1", "hello");
    renderInScope(<MessageList />);
    expect(scrolls).toEqual(["auto"]);
    act(() => chatSeed.addAgentMessage(AGENT, "a1", "run-1"));
    act(() => vi.advanceTimersToNextFrame());
    expect(scrolls).toEqual(["auto", "smooth"]);
    act(() => chatSeed.appendTextDelta(AGENT, "run-1", "streamed"));
    act(() => vi.advanceTimersToNextFrame());
    expect(scrolls.at(-1)).toBe("auto");
  });

  it("follows an answer drawn over several frames after its text arrived to its very end", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const usual = { ...DEFAULT_LIMITS };
    // Small limits, so a few paragraphs take several frames to draw, as 200 KB do in the window.
    Object.assign(DEFAULT_LIMITS, { budget: 40, step: 20 });
    try {
      const drawnWhenScrolled: boolean[] = [];
      Element.prototype.scrollIntoView = vi.fn(() => {
        drawnWhenScrolled.push(document.querySelector('[aria-busy="true"]') === null);
      });
      chatSeed.addUserMessage(AGENT, "u1", "a long one please");
      chatSeed.addAgentMessage(AGENT, "a1", "run-1");
      renderInScope(<MessageList />);
      const text = Array.from({ length: 12 }, (_, i) => `paragraph ${i}`).join("\n\n");
      act(() => chatSeed.appendTextDelta(AGENT, "run-1", text));
      act(() => chatSeed.finalizeAgentMessage(AGENT, "run-1", ""));
      for (let frame = 0; frame < 30; frame++) act(() => vi.advanceTimersToNextFrame());
      expect(screen.getByText("paragraph 11")).toBeInTheDocument();
      expect(drawnWhenScrolled.filter((drawn) => !drawn).length).toBeGreaterThan(0);
      // The last scroll to the end came once all of it was drawn.
      expect(drawnWhenScrolled.at(-1)).toBe(true);
    } finally {
      Object.assign(DEFAULT_LIMITS, usual);
    }
  });

  it("scrolls once per frame however many deltas arrive, smoothly when a message came among them", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    chatSeed.addUserMessage(AGENT, "u1", "hello");
    chatSeed.addAgentMessage(AGENT, "a1", "run-1");
    renderInScope(<MessageList />);
    scrolls.length = 0;
    for (let i = 0; i < 20; i++) act(() => chatSeed.appendTextDelta(AGENT, "run-1", `piece ${i} `));
    act(() => chatSeed.addSystemMessage(AGENT, "s1", "note"));
    act(() => chatSeed.appendTextDelta(AGENT, "run-1", "last"));
    expect(scrolls).toEqual([]);
    act(() => vi.advanceTimersToNextFrame());
    expect(scrolls).toEqual(["smooth"]);
  });

  it("gives Retry the first text of the newest user message and offers actions under the last answer only", () => {
    const conn = fakeConnection();
    registerConnection(conn);
    chatSeed.addUserMessage(AGENT, "u1", "first question");
    chatSeed.addAgentMessage(AGENT, "a1", "r1");
    chatSeed.appendTextDelta(AGENT, "r1", "answer one");
    chatSeed.addUserMessage(AGENT, "u2", "second question");
    chatSeed.addAgentMessage(AGENT, "a2", "r2");
    chatSeed.appendTextDelta(AGENT, "r2", "answer two");
    renderInScope(<MessageList />);
    expect(screen.getAllByTitle("Copy response")).toHaveLength(1);
    act(() => screen.getByTitle("Retry last message").click());
    expect(conn.sendMessage).toHaveBeenCalledWith("second question");
  });

  describe("when the list changes size (the window or the chat column resized)", () => {
    let resized: (() => void) | null;
    beforeEach(() => {
      resized = null;
      vi.stubGlobal(
        "ResizeObserver",
        class {
          constructor(callback: () => void) {
            resized = callback;
          }
          observe() {}
          disconnect() {
            resized = null;
          }
        },
      );
    });
    afterEach(() => vi.unstubAllGlobals());

    /** The list's box: 1000 px of content in a 300-px view, scrolled to `top`. */
    function layout(list: HTMLElement, top: number, clientHeight = 300) {
      Object.defineProperty(list, "scrollHeight", { value: 1000, configurable: true });
      Object.defineProperty(list, "clientHeight", { value: clientHeight, configurable: true });
      list.scrollTop = top;
    }

    it("a list showing its newest line shows it after the resize too", () => {
      chatSeed.addUserMessage(AGENT, "u1", "hello");
      renderInScope(<MessageList />);
      const list = screen.getByTestId("message-list");
      layout(list, 700);
      fireEvent.scroll(list);
      scrolls.length = 0;
      // Narrower: the lines wrap, the content grows past the view's end.
      layout(list, 700, 200);
      act(() => resized?.());
      expect(scrolls).toEqual(["auto"]);
    });

    it("a list the user scrolled up stays where the user left it", () => {
      chatSeed.addUserMessage(AGENT, "u1", "hello");
      renderInScope(<MessageList />);
      const list = screen.getByTestId("message-list");
      layout(list, 100);
      fireEvent.scroll(list);
      scrolls.length = 0;
      layout(list, 100, 200);
      act(() => resized?.());
      expect(scrolls).toEqual([]);
    });

    it("a chat whose first message comes after the empty state is watched too", () => {
      renderInScope(<MessageList />);
      expect(resized).toBeNull();
      act(() => chatSeed.addUserMessage(AGENT, "u1", "hello"));
      expect(resized).not.toBeNull();
    });
  });
});
