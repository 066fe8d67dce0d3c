import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage, MessagePart } from "../../lib/agents/runtimeTypes";
import { MessageView } from "./MessageView";
import { TYPING_WORDS, nextTypingPhase } from "./TypingIndicator";
import { fakeConnection, registerConnection, renderInScope, resetChatStores, setRuntime } from "./chat.testkit";

vi.mock("../../lib/desktop/commands", () => ({ openExternal: vi.fn(async () => {}) }));
import { openExternal } from "../../lib/desktop/commands";

beforeEach(() => {
  resetChatStores();
  vi.mocked(openExternal).mockClear();
});
afterEach(() => vi.useRealTimers());

const agentMsg = (parts: MessagePart[], runId = "run-1"): ChatMessage => ({
  id: `m-${runId}`,
  role: "agent",
  runId,
  parts,
  timestamp: new Date(2026, 0, 1, 9, 5),
});
const text = (content: string): MessagePart => ({ type: "text", content });

describe("MessageView by role", () => {
  it("keeps a system note's line breaks and spacing, and wraps a line wider than the chat", () => {
    const msg: ChatMessage = { id: "s", role: "system", parts: [text("a   b\nc")], timestamp: new Date() };
    const { container } = renderInScope(<MessageView message={msg} isLastAgentMessage={false} />);
    const note = container.querySelector(".whitespace-pre-wrap")!;
    expect(note.textContent).toBe("a   b\nc");
    expect(note).toHaveClass("wrap-anywhere");
    expect(note).not.toHaveClass("overflow-x-auto");
  });

  it("shows a user's text plainly with its line breaks kept, and attachment chips", () => {
    const msg: ChatMessage = {
      id: "u",
      role: "user",
      parts: [
        { type: "attachment", fileId: "f", filename: "report.pdf", contentType: "application/pdf", size: 1536 },
        text("**first**\nsecond"),
      ],
      timestamp: new Date(),
    };
    const { container } = renderInScope(<MessageView message={msg} isLastAgentMessage={false} />);
    const bubble = container.querySelector(".chat-bubble-user")!;
    // Pasted text keeps its shape: the break stays in the text and the bubble keeps breaks visible.
    expect(bubble.textContent).toBe("**first**\nsecond");
    expect(bubble).toHaveClass("whitespace-pre-wrap");
    expect(screen.getByText("report.pdf")).toBeInTheDocument();
    expect(screen.getByText("1.5 KB")).toBeInTheDocument();
  });

  it("renders an agent's Markdown with the header line", () => {
    renderInScope(<MessageView message={agentMsg([text("Hello **world**")])} isLastAgentMessage={false} />);
    expect(screen.getByText("world").tagName).toBe("STRONG");
    expect(screen.getByText("Zideve AI")).toBeInTheDocument();
    expect(screen.getByText(/09.05/)).toBeInTheDocument();
  });

  it("shows the typing indicator while the active answer has no parts, and drops it at the first part", () => {
    setRuntime({ activeRunId: "run-1" });
    const { rerender } = renderInScope(<MessageView message={agentMsg([])} isLastAgentMessage />);
    expect(screen.getByTestId("typing-indicator")).toBeInTheDocument();
    rerender(<MessageView message={agentMsg([text("Hi")])} isLastAgentMessage />);
    expect(screen.queryByTestId("typing-indicator")).not.toBeInTheDocument();
  });

  it("puts the caret after the last text part only, and only while the run is active", () => {
    setRuntime({ activeRunId: "run-1" });
    const tool: MessagePart = { type: "tool_call", toolName: "todo", callId: "c", done: false, startedAt: 0 };
    const { rerender, container } = renderInScope(
      <MessageView message={agentMsg([text("one"), tool, text("two")])} isLastAgentMessage />,
    );
    const caret = screen.getByTestId("stream-caret");
    expect(caret.previousElementSibling?.textContent).toBe("two");
    rerender(<MessageView message={agentMsg([text("one"), tool])} isLastAgentMessage />);
    expect(screen.getByTestId("stream-caret").previousElementSibling?.textContent).toBe("one");
    setRuntime({ activeRunId: null });
    rerender(<MessageView message={agentMsg([text("one"), tool])} isLastAgentMessage />);
    expect(container.querySelector("[data-testid=stream-caret]")).toBeNull();
  });
});

describe("agent Markdown is inert", () => {
  it.each([
    ["raw HTML", '<img src=x onerror="window.__pwned=1"><b>bold</b>', "<img src=x onerror="],
    ["a script", "<script>window.__pwned=1</script>", "<script>window.__pwned=1</script>"],
  ])("shows %s as text and creates no element", (_, content, visible) => {
    const { container } = renderInScope(<MessageView message={agentMsg([text(content)])} isLastAgentMessage={false} />);
    expect(container.querySelector("script, img, b")).toBeNull();
    expect(container.textContent).toContain(visible);
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it.each([
    "[click](javascript:window.__pwned=1)",
    "[click](JaVaScRiPt:alert(1))",
    "[click](data:text/html;base64,PHNjcmlwdD4=)",
    "[click](file:///etc/passwd)",
    "[click](vbscript:msgbox)",
  ])("renders %s as plain text without a link", (content) => {
    const { container } = renderInScope(<MessageView message={agentMsg([text(content)])} isLastAgentMessage={false} />);
    expect(container.querySelector("a")).toBeNull();
    expect(screen.getByText("click").tagName).toBe("SPAN");
  });

  it("keeps a web link, opens it outside and never navigates the window", () => {
    renderInScope(
      <MessageView message={agentMsg([text("[site](https://example.com/a)")])} isLastAgentMessage={false} />,
    );
    const link = screen.getByText("site");
    expect(link.tagName).toBe("A");
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(openExternal).toHaveBeenCalledWith("https://example.com/a");
  });

  it("refuses image sources with script schemes", () => {
    const { container } = renderInScope(
      <MessageView message={agentMsg([text("![x](javascript:alert(1))")])} isLastAgentMessage={false} />,
    );
    expect(container.querySelector("img")?.getAttribute("src") ?? "").toBe("");
  });
});

describe("copy and retry", () => {
  const finished = agentMsg([
    text("part one"),
    { type: "thinking", content: "", done: true, startedAt: 0 },
    text("part two"),
  ]);

  it("appear under the last finished answer with text only", () => {
    const { rerender } = renderInScope(<MessageView message={finished} isLastAgentMessage lastUserText="again" />);
    expect(screen.getByTitle("Copy response")).toBeInTheDocument();
    expect(screen.getByTitle("Retry last message")).toBeInTheDocument();
    rerender(<MessageView message={finished} isLastAgentMessage={false} lastUserText="again" />);
    expect(screen.queryByTitle("Copy response")).not.toBeInTheDocument();
    rerender(<MessageView message={agentMsg([text("")])} isLastAgentMessage lastUserText="again" />);
    expect(screen.queryByTitle("Copy response")).not.toBeInTheDocument();
    setRuntime({ activeRunId: "run-1" });
    rerender(<MessageView message={finished} isLastAgentMessage lastUserText="again" />);
    expect(screen.queryByTitle("Copy response")).not.toBeInTheDocument();
  });

  it.each([undefined, ""])("Retry is missing when the last user text is %j", (lastUserText) => {
    renderInScope(<MessageView message={finished} isLastAgentMessage lastUserText={lastUserText} />);
    expect(screen.getByTitle("Copy response")).toBeInTheDocument();
    expect(screen.queryByTitle("Retry last message")).not.toBeInTheDocument();
  });

  it("copies the text parts joined by a blank line and reads Copied! for 2 s", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderInScope(<MessageView message={finished} isLastAgentMessage />);
    await act(async () => fireEvent.click(screen.getByTitle("Copy response")));
    expect(writeText).toHaveBeenCalledWith("part one\n\npart two");
    expect(screen.getByText("Copied!")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.getByText("Copy")).toBeInTheDocument();
  });

  it("changes nothing when the clipboard refuses", async () => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) },
      configurable: true,
    });
    renderInScope(<MessageView message={finished} isLastAgentMessage />);
    await act(async () => fireEvent.click(screen.getByTitle("Copy response")));
    expect(screen.getByText("Copy")).toBeInTheDocument();
  });

  it("Retry sends the last user text again through the connection", async () => {
    const conn = fakeConnection();
    registerConnection(conn);
    renderInScope(<MessageView message={finished} isLastAgentMessage lastUserText="do it again" />);
    fireEvent.click(screen.getByTitle("Retry last message"));
    await waitFor(() => expect(conn.sendMessage).toHaveBeenCalledWith("do it again"));
  });
});

describe("TypingIndicator", () => {
  it("counts one to three dots per word and wraps after the fourth word", () => {
    let phase = { word: 0, dots: 0 };
    const seen: string[] = [];
    for (let i = 0; i < 13; i++) {
      seen.push(`${TYPING_WORDS[phase.word]}${".".repeat(phase.dots + 1)}`);
      phase = nextTypingPhase(phase);
    }
    expect(seen.slice(0, 4)).toEqual(["Thinking.", "Thinking..", "Thinking...", "Analysing."]);
    expect(seen[12]).toBe("Thinking.");
  });

  it("advances every 400 ms while shown", () => {
    vi.useFakeTimers();
    setRuntime({ activeRunId: "run-1" });
    renderInScope(<MessageView message={agentMsg([])} isLastAgentMessage />);
    const indicator = screen.getByTestId("typing-indicator");
    expect(indicator.textContent).toBe("ZThinking.");
    act(() => vi.advanceTimersByTime(1200));
    expect(indicator.textContent).toBe("ZAnalysing.");
  });
});
