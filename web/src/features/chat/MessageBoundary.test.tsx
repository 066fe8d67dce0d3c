import { act, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "../../components/ErrorBoundary";
import { chatSeed } from "../../lib/agents/runtime.testkit";
import { MAIN_TAB, usePanelStore } from "../../lib/agents/panelStore";
import { ChatPanel } from "./ChatPanel";
import { MESSAGE_AREA, SHOWN_PLAIN } from "./MessageBoundary";
import { MessageList } from "./MessageList";
import { AGENT, localAgent, renderInScope, resetChatStores } from "./chat.testkit";

vi.mock("../../lib/telemetry/telemetry", () => ({ track: vi.fn() }));
vi.mock("../../lib/api/usage", () => ({
  usageApi: { getMyBudget: vi.fn(async () => Promise.reject(new Error("offline"))) },
}));
// An answer the renderer cannot draw, as 20,000 nested quotes could not be before their depth was bounded.
const UNDRAWABLE = "cannot be drawn";
const drawings: string[] = [];
vi.mock("./markdown/AgentMarkdown", async (original) => ({
  ...(await original<typeof import("./markdown/AgentMarkdown")>()),
  AgentMarkdown: ({ content }: { content: string }) => {
    drawings.push(content);
    if (content.includes(UNDRAWABLE)) throw new RangeError("Maximum call stack size exceeded.");
    return <p>{content}</p>;
  },
}));
import { track } from "../../lib/telemetry/telemetry";

let seq = 0;

/** A question and its answer; answers the answer's message id. */
function exchange(question: string, answer: string, agentId = AGENT): string {
  const id = `m${++seq}`;
  chatSeed.addUserMessage(agentId, `${id}-q`, question);
  chatSeed.addAgentMessage(agentId, id, `${id}-run`);
  chatSeed.appendTextDelta(agentId, `${id}-run`, answer);
  return id;
}

beforeEach(() => {
  resetChatStores();
  drawings.length = 0;
  vi.mocked(track).mockClear();
  Element.prototype.scrollIntoView = vi.fn();
  // React reports a caught render error on the console as well.
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("a message that cannot be drawn", () => {
  it("shows its text plainly in its own place; the messages around it are drawn as usual", () => {
    exchange("first", "a fine answer");
    const broken = exchange("second", `this answer ${UNDRAWABLE}`);
    exchange("third", "another fine answer");
    renderInScope(<MessageList />);

    expect(screen.getByText("a fine answer")).toBeInTheDocument();
    expect(screen.getByText("another fine answer")).toBeInTheDocument();
    const plain = screen.getByTestId("plain-message");
    expect(plain).toHaveAttribute("data-message-id", broken);
    expect(plain).toHaveTextContent(SHOWN_PLAIN + "Maximum call stack size exceeded.");
    expect(plain).toHaveTextContent(`this answer ${UNDRAWABLE}`);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(track).toHaveBeenCalledWith("ui.error", expect.objectContaining({ area: MESSAGE_AREA }));

    // Still streaming: what comes in later is added to the plain text.
    act(() => chatSeed.appendTextDelta(AGENT, `${broken}-run`, " and more"));
    expect(screen.getByTestId("plain-message")).toHaveTextContent(`this answer ${UNDRAWABLE} and more`);
  });

  it("is not drawn again when the chat is drawn again: its text stays plain, with no second failure", () => {
    exchange("question", `an answer that ${UNDRAWABLE}`);
    const first = renderInScope(<MessageList />);
    first.unmount();
    const attempts = drawings.filter((d) => d.includes(UNDRAWABLE)).length;
    vi.mocked(track).mockClear();

    renderInScope(<MessageList />);
    expect(screen.getByTestId("plain-message")).toHaveTextContent(
      SHOWN_PLAIN + "Maximum call stack size exceeded." + `an answer that ${UNDRAWABLE}`,
    );
    expect(drawings.filter((d) => d.includes(UNDRAWABLE))).toHaveLength(attempts);
    expect(track).not.toHaveBeenCalled();
  });

  it("leaves the chat panel, its tabs and the composer in place", () => {
    usePanelStore.setState({ panelOpen: true, activeTab: MAIN_TAB, agentTabs: [] });
    usePanelStore.getState().openAgentTab(localAgent("other", "Other agent"));
    usePanelStore.getState().openAgentTab(localAgent(AGENT, "Deep agent"));
    exchange("before", "drawn before it");
    exchange("deep one", `quotes that ${UNDRAWABLE}`);
    // As the app root places it: before, the failure replaced the whole column with the area's alert, and
    // its Reload drew the same failure again.
    render(
      <ErrorBoundary area="Chat">
        <ChatPanel onClose={vi.fn()} onSignOut={vi.fn()} />
      </ErrorBoundary>,
    );

    expect(screen.getAllByRole("tab").map((t) => t.getAttribute("title"))).toEqual(["Other agent", "Deep agent"]);
    expect(within(screen.getByTestId("composer")).getByRole("textbox")).toBeInTheDocument();
    expect(screen.getByText("drawn before it")).toBeInTheDocument();
    expect(screen.getByTestId("plain-message")).toHaveTextContent(`quotes that ${UNDRAWABLE}`);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});
