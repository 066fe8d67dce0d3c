import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type {
  FsApprovalPart,
  ShellApprovalPart,
  SkillSuggestionPart,
  ThinkingPart,
  ToolCallPart,
} from "../../../lib/agents/runtimeTypes";
import { fakeConnection, registerConnection, renderInScope, resetChatStores, setRuntime } from "../chat.testkit";
import { FsApprovalCard, NOT_CONNECTED_NOTE, REMEMBER_LABEL, RUN_ENDED_NOTE, ShellApprovalCard } from "./ApprovalCards";
import { BrailleSpinner, SPINNER_FRAMES } from "../../../components/BrailleSpinner";
import { SkillSuggestionCard } from "./SkillSuggestionCard";
import { ThinkingBlock } from "./ThinkingBlock";
import { ToolCallBlock } from "./ToolCallBlock";

beforeEach(resetChatStores);
afterEach(() => vi.useRealTimers());

const thinking = (patch: Partial<ThinkingPart> = {}): ThinkingPart => ({
  type: "thinking",
  content: "pondering the request",
  done: false,
  startedAt: 0,
  ...patch,
});

const tool = (patch: Partial<ToolCallPart> = {}): ToolCallPart => ({
  type: "tool_call",
  toolName: "read_file",
  callId: "c1",
  arguments: '{"path":"/tmp/a.txt","limit":3}',
  done: true,
  startedAt: 0,
  result: "file body",
  duration: 4200,
  ...patch,
});

describe("ThinkingBlock", () => {
  it("streams expanded with a spinner and collapses when done", () => {
    const { rerender } = renderInScope(<ThinkingBlock part={thinking()} />);
    expect(screen.getByText("Thinking…")).toBeInTheDocument();
    expect(screen.getByText("pondering the request")).toBeInTheDocument();
    rerender(<ThinkingBlock part={thinking({ done: true, duration: 4200 })} />);
    expect(screen.getByText("Thought for 4.2s")).toBeInTheDocument();
    expect(screen.queryByText("pondering the request")).not.toBeInTheDocument();
  });

  it("starts collapsed when it arrives done, and the header toggles it", () => {
    renderInScope(<ThinkingBlock part={thinking({ done: true, duration: 125000 })} />);
    expect(screen.getByText("Thought for 2m 5s")).toBeInTheDocument();
    expect(screen.queryByText("pondering the request")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByText("pondering the request")).toBeInTheDocument();
  });

  it("reads Thinking when done without a duration and shows a faint ellipsis for empty content", () => {
    renderInScope(<ThinkingBlock part={thinking({ done: true, content: "" })} />);
    expect(screen.getByText("Thinking")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByText("…")).toBeInTheDocument();
  });
});

describe("ToolCallBlock", () => {
  it.each([
    [tool(), "Used Read file · /tmp/a.txt (4.2s)"],
    [tool({ arguments: undefined, duration: undefined }), "Used Read file"],
    [tool({ done: false, result: undefined, toolName: "browser_take_screenshot" }), "Running Browser Take Screenshot…"],
  ])("labels the call %#", (part, label) => {
    renderInScope(<ToolCallBlock part={part} />);
    expect(screen.getByText(label)).toBeInTheDocument();
  });

  it("opens to pretty arguments and the result", () => {
    renderInScope(<ToolCallBlock part={tool()} />);
    expect(screen.queryByText("Args")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByText(/"path": "\/tmp\/a.txt"/)).toBeInTheDocument();
    expect(screen.getByText("file body")).toBeInTheDocument();
  });

  it("shows Running… while no result came, no Result column when done without one, an empty box for an empty result", () => {
    const { rerender } = renderInScope(<ToolCallBlock part={tool({ done: false, result: undefined })} />);
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByText("Running…")).toBeInTheDocument();
    rerender(<ToolCallBlock part={tool({ result: undefined })} />);
    expect(screen.queryByText("Result")).not.toBeInTheDocument();
    rerender(<ToolCallBlock part={tool({ result: "" })} />);
    expect(screen.getByText("Result")).toBeInTheDocument();
    expect(screen.queryByText("Running…")).not.toBeInTheDocument();
  });

  it("cuts a long result to 800 characters", () => {
    renderInScope(<ToolCallBlock part={tool({ result: "r".repeat(1000) })} />);
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByText(`${"r".repeat(800)}…`)).toBeInTheDocument();
  });
});

const shell = (status: ShellApprovalPart["status"] = "pending"): ShellApprovalPart => ({
  type: "shell_approval",
  approvalId: "ap1",
  command: "rm -rf build",
  message: "not shown",
  status,
});
const fs = (status: FsApprovalPart["status"] = "pending"): FsApprovalPart => ({
  type: "fs_approval",
  approvalId: "fs1",
  operation: "write",
  path: "/etc/hosts",
  message: "not shown",
  status,
});

describe("approval cards", () => {
  /** The card's run is in progress and the agent is connected: the card can be answered. */
  const live = (runId: string) => setRuntime({ activeRunId: runId, status: "connected" });

  it.each([
    ["Approve", true],
    ["Deny", false],
  ])("the shell card answers %s through the connection with the message's run", (button, approved) => {
    const conn = fakeConnection();
    registerConnection(conn);
    live("run-9");
    renderInScope(<ShellApprovalCard part={shell()} runId="run-9" />);
    expect(screen.getByText("rm -rf build")).toBeInTheDocument();
    expect(screen.queryByText("not shown")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(conn.sendShellApprovalResponse).toHaveBeenCalledWith("ap1", "run-9", approved);
  });

  it.each([
    [true, "Approve", true],
    [true, "Deny", false],
    [false, "Approve", false],
  ])("the workspace card with the box ticked=%s and %s sends remember=%s", (tick, button, remember) => {
    const conn = fakeConnection();
    registerConnection(conn);
    live("run-2");
    renderInScope(<FsApprovalCard part={fs()} runId="run-2" />);
    expect(screen.getByText("write")).toBeInTheDocument();
    if (tick) fireEvent.click(screen.getByLabelText(REMEMBER_LABEL));
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(conn.sendFsApprovalResponse).toHaveBeenCalledWith("fs1", "run-2", button === "Approve", remember);
  });

  it.each([
    ["approved", "Approved"],
    ["denied", "Denied"],
  ] as const)("a card %s shows its outcome and no buttons", (status, badge) => {
    renderInScope(
      <>
        <ShellApprovalCard part={shell(status)} runId="" />
        <FsApprovalCard part={fs(status)} runId="" />
      </>,
    );
    expect(screen.getAllByText(badge)).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Approve" })).not.toBeInTheDocument();
    expect(screen.queryByLabelText(REMEMBER_LABEL)).not.toBeInTheDocument();
  });

  it("does nothing without a connection", () => {
    live("r");
    renderInScope(<ShellApprovalCard part={shell()} runId="r" />);
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    expect(screen.getByRole("button", { name: "Approve" })).toBeInTheDocument();
  });

  it.each([
    ["its run ended", { activeRunId: null, status: "connected" }, "r", RUN_ENDED_NOTE],
    ["another run is in progress", { activeRunId: "r2", status: "connected" }, "r", RUN_ENDED_NOTE],
    ["its message has no run", { activeRunId: "r", status: "connected" }, "", RUN_ENDED_NOTE],
    ["the agent is not connected", { activeRunId: "r", status: "disconnected" }, "r", NOT_CONNECTED_NOTE],
    ["the connection failed", { activeRunId: "r", status: "error" }, "r", NOT_CONNECTED_NOTE],
  ] as const)("a pending card cannot be answered once %s, and says so", (_case, runtime, runId, note) => {
    const conn = fakeConnection();
    registerConnection(conn);
    setRuntime(runtime);
    renderInScope(
      <>
        <ShellApprovalCard part={shell()} runId={runId} />
        <FsApprovalCard part={fs()} runId={runId} />
      </>,
    );
    expect(screen.queryByRole("button", { name: "Approve" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Deny" })).not.toBeInTheDocument();
    expect(screen.queryByLabelText(REMEMBER_LABEL)).not.toBeInTheDocument();
    expect(screen.getAllByText(note)).toHaveLength(2);
    expect(screen.queryByText("Approved")).not.toBeInTheDocument();
  });

  it("a card comes back to life when its run is active again (the agent asked anew)", () => {
    registerConnection(fakeConnection());
    setRuntime({ activeRunId: null, status: "connected" });
    renderInScope(<ShellApprovalCard part={shell()} runId="r" />);
    expect(screen.getByText(RUN_ENDED_NOTE)).toBeInTheDocument();
    act(() => setRuntime({ activeRunId: "r" }));
    expect(screen.getByRole("button", { name: "Approve" })).toBeInTheDocument();
  });
});

const skill = (status: SkillSuggestionPart["status"] = "pending"): SkillSuggestionPart => ({
  type: "skill_suggestion",
  suggestionId: "sg1",
  name: "deploy-site",
  description: "Deploys the site",
  instructions: "1. build\n2. upload",
  status,
});

describe("the focus when a card's buttons go", () => {
  // The answer's button holds the focus (reached with Tab, pressed with Enter); the store then gives the
  // card its outcome, and the buttons go.
  it.each([
    [
      "a shell card approved",
      <ShellApprovalCard part={shell()} runId="r" />,
      <ShellApprovalCard part={shell("approved")} runId="r" />,
      "Approve",
      "Approved",
    ],
    [
      "a workspace card denied",
      <FsApprovalCard part={fs()} runId="r" />,
      <FsApprovalCard part={fs("denied")} runId="r" />,
      "Deny",
      "Denied",
    ],
    [
      "a skill created",
      <SkillSuggestionCard part={skill()} />,
      <SkillSuggestionCard part={skill("accepted")} />,
      "Create skill",
      "✓ Created",
    ],
    [
      "a skill dismissed",
      <SkillSuggestionCard part={skill()} />,
      <SkillSuggestionCard part={skill("dismissed")} />,
      "Dismiss",
      "Dismissed",
    ],
  ])("%s: the outcome takes the focus", (_case, pending, answered, button, outcome) => {
    setRuntime({ activeRunId: "r", status: "connected" });
    const { rerender } = renderInScope(pending);
    screen.getByRole("button", { name: button }).focus();
    rerender(answered);
    expect(screen.queryByRole("button", { name: button })).not.toBeInTheDocument();
    expect(screen.getByText(outcome)).toHaveFocus();
  });

  it("a card whose run ends under the focus gives it to the line saying so", () => {
    setRuntime({ activeRunId: "r", status: "connected" });
    renderInScope(<ShellApprovalCard part={shell()} runId="r" />);
    screen.getByRole("button", { name: "Deny" }).focus();
    act(() => setRuntime({ activeRunId: null }));
    expect(screen.getByText(RUN_ENDED_NOTE)).toHaveFocus();
  });

  it("a card answered while the focus is elsewhere leaves it there", () => {
    setRuntime({ activeRunId: "r", status: "connected" });
    const card = (part: ShellApprovalPart) => (
      <>
        <textarea aria-label="composer" />
        <ShellApprovalCard part={part} runId="r" />
      </>
    );
    const { rerender } = renderInScope(card(shell()));
    screen.getByLabelText("composer").focus();
    rerender(card(shell("approved")));
    expect(screen.getByLabelText("composer")).toHaveFocus();
  });
});

describe("SkillSuggestionCard", () => {
  it("shows and hides the steps", () => {
    renderInScope(<SkillSuggestionCard part={skill()} />);
    expect(screen.queryByText(/1\. build/)).not.toBeInTheDocument();
    fireEvent.click(screen.getByText("Show steps"));
    expect(screen.getByText(/1\. build/)).toBeInTheDocument();
    fireEvent.click(screen.getByText("Hide steps"));
    expect(screen.queryByText(/1\. build/)).not.toBeInTheDocument();
  });

  it.each([
    ["Create skill", true],
    ["Dismiss", false],
  ])("%s answers accepted=%s", (button, accepted) => {
    const conn = fakeConnection("remote");
    registerConnection(conn);
    renderInScope(<SkillSuggestionCard part={skill()} />);
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(conn.sendSkillSuggestionResponse).toHaveBeenCalledWith("sg1", accepted);
  });

  it.each([
    ["accepted", "✓ Created"],
    ["dismissed", "Dismissed"],
  ] as const)("%s shows %s without buttons", (status, text) => {
    renderInScope(<SkillSuggestionCard part={skill(status)} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Create skill" })).not.toBeInTheDocument();
  });
});

describe("BrailleSpinner", () => {
  it("turns one frame every 100 ms and loops", () => {
    vi.useFakeTimers();
    const { container } = renderInScope(<BrailleSpinner />);
    expect(container.textContent).toBe(SPINNER_FRAMES[0]);
    act(() => vi.advanceTimersByTime(100));
    expect(container.textContent).toBe(SPINNER_FRAMES[1]);
    act(() => vi.advanceTimersByTime(900));
    expect(container.textContent).toBe(SPINNER_FRAMES[0]);
  });
});
