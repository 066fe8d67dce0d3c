import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getRuntime } from "../../../lib/agents/runtimeStore";
import { AGENT, fakeConnection, registerConnection, renderInScope, resetChatStores, setRuntime } from "../chat.testkit";
import { Composer, DROP_HINT, PLACEHOLDER_BUSY, PLACEHOLDER_OFFLINE, PLACEHOLDER_READY } from "./Composer";
import { STALL_WARNING } from "./ComposerStatus";
import { ATTACH_DIALOG_TITLE } from "./useAttachments";

vi.mock("../../../lib/files/fileTransfer", () => ({ uploadFile: vi.fn() }));
import { uploadFile } from "../../../lib/files/fileTransfer";
import { chatSeed } from "../../../lib/agents/runtime.testkit";
import { ConnectionRegistry } from "../../../lib/agents/connectionRegistry";
import { START_FAILED_PREFIX } from "../../../lib/agents/localAgentStart";
import { AGENT_NOT_RUNNING, RUN_IT_FIRST, STARTING_AGENT } from "../agentNotRunning";
import { START_AGAIN_HINT } from "../../../lib/agents/agentStopped";

type Handler = (e: { event: string; payload: unknown }) => void;
let listeners: Map<string, Handler>;
let invoke: ReturnType<typeof vi.fn>;

function installBridge(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  listeners = new Map();
  invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    const answer = answers[cmd];
    if (!answer) throw new Error(`unexpected ${cmd}`);
    return answer(args);
  });
  (globalThis as Record<string, unknown>).__ZUDODURE__ = {
    invoke,
    listen: vi.fn(async (event: string, handler: Handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    }),
  };
}

function emit(kind: string, payload: unknown) {
  act(() => listeners.get(`drag-drop://${kind}`)?.({ event: `drag-drop://${kind}`, payload }));
}

const area = () => screen.getByRole("textbox") as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(area(), { target: { value: text } });
const enter = (shiftKey = false) => fireEvent.keyDown(area(), { key: "Enter", shiftKey });
const sendButton = () => screen.getByRole("button", { name: "Send" });

beforeEach(() => {
  resetChatStores();
  installBridge({});
  vi.mocked(uploadFile).mockReset();
  Object.defineProperty(window, "devicePixelRatio", { value: 2, configurable: true });
});
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>).__ZUDODURE__;
});

function setup(kind: "local" | "remote" = "local", status: "connected" | "disconnected" = "connected") {
  const conn = fakeConnection(kind);
  registerConnection(conn);
  setRuntime({ status });
  renderInScope(<Composer />);
  return conn;
}

describe("sending", () => {
  it("sends the trimmed text on Enter and clears the input; Shift+Enter does not send", () => {
    const conn = setup();
    type("  hello agent  ");
    enter(true);
    expect(conn.sendMessage).not.toHaveBeenCalled();
    enter();
    expect(conn.sendMessage).toHaveBeenCalledWith("hello agent", []);
    expect(area().value).toBe("");
  });

  it.each([
    ["connected", "", true],
    ["connected", "   ", true],
    ["connected", "hi", false],
    // For an agent that is down Send does what Enter does: the chat says why and starts a local agent.
    ["disconnected", "hi", false],
    ["disconnected", "  ", true],
    ["disconnected", "/help", false],
  ] as const)("status %s with text %j: Send disabled=%s", (status, text, disabled) => {
    setup("local", status);
    type(text);
    if (disabled) expect(sendButton()).toBeDisabled();
    else expect(sendButton()).toBeEnabled();
  });

  it.each([
    ["connected", false, PLACEHOLDER_READY],
    ["disconnected", false, PLACEHOLDER_OFFLINE],
    ["connected", true, PLACEHOLDER_BUSY],
  ] as const)("status %s, running %s reads %j", (status, running, placeholder) => {
    setRuntime({ activeRunId: running ? "r" : null, lastTokenAt: running ? Date.now() : null });
    setup("local", status);
    expect(area()).toHaveAttribute("placeholder", placeholder);
  });
});

describe("a message for an agent that is down", () => {
  const notes = () =>
    getRuntime(AGENT)
      .messages.filter((m) => m.role === "system")
      .map((m) => m.parts[0]);
  const DAEMON = { url: "ws://127.0.0.1:45999/ws", token: "t2", running: true };

  // Enter and the Send button are the same road: the chat's note after a stop names Send.
  const presses = [
    ["Enter", () => enter()],
    ["the Send button", () => fireEvent.click(sendButton())],
  ] as const;

  it.each(presses)(
    "a local agent, by %s: nothing is sent, the text stays, the chat says why and the agent is started again",
    async (_name, press) => {
      installBridge({ start_agent_daemon: () => DAEMON });
      const connectOrUpdate = vi.spyOn(ConnectionRegistry, "connectOrUpdate").mockReturnValue(fakeConnection());
      const conn = setup("local", "disconnected");
      type("hello");
      press();
      press();
      expect(conn.sendMessage).not.toHaveBeenCalled();
      expect(area().value).toBe("hello");
      expect(notes()).toEqual([
        { type: "text", content: `${AGENT_NOT_RUNNING}\n${STARTING_AGENT}` },
        { type: "text", content: `${AGENT_NOT_RUNNING}\n${STARTING_AGENT}` },
      ]);
      await waitFor(() =>
        expect(connectOrUpdate).toHaveBeenCalledWith(AGENT, { url: DAEMON.url, token: DAEMON.token }),
      );
      // Two presses while the start runs ask the native side once.
      expect(invoke.mock.calls.filter(([cmd]) => cmd === "start_agent_daemon")).toHaveLength(1);
      connectOrUpdate.mockRestore();
    },
  );

  it.each([
    ["spawn failed: No such file or directory", `${START_FAILED_PREFIX}spawn failed: No such file or directory`],
    // A daemon that ended as it started: why, and how to try again.
    [
      "the agent's daemon stopped (exit code 1); the last lines of its error output:\nError: boom",
      `${START_FAILED_PREFIX}the agent's daemon stopped (exit code 1); the last lines of its error output:\n` +
        `Error: boom\n${START_AGAIN_HINT}`,
    ],
  ])("a start that fails is said in the chat: %s", async (failure, note) => {
    installBridge({
      start_agent_daemon: () => {
        throw failure;
      },
    });
    setup("local", "disconnected");
    type("hello");
    enter();
    await waitFor(() => expect(notes().at(-1)).toEqual({ type: "text", content: note }));
  });

  it.each(presses)(
    "a remote agent, by %s, is only told about: running it in the cloud may cost credits",
    (_n, press) => {
      const conn = setup("remote", "disconnected");
      type("hello");
      press();
      expect(conn.sendMessage).not.toHaveBeenCalled();
      expect(notes()).toEqual([{ type: "text", content: `${AGENT_NOT_RUNNING}\n${RUN_IT_FIRST}` }]);
      expect(invoke).not.toHaveBeenCalled();
    },
  );

  it("nothing typed, nothing said", () => {
    setup("local", "disconnected");
    enter();
    expect(notes()).toEqual([]);
  });
});

describe("running and Stop", () => {
  it("locks the input while busy, offers Stop, and Stop cancels", () => {
    setRuntime({ activeRunId: "run-1", lastTokenAt: Date.now(), runPhase: "tool" });
    const conn = setup();
    expect(area()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Attach files" })).toBeDisabled();
    expect(screen.getByText("Running…")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(conn.sendCancel).toHaveBeenCalled();
  });

  it.each([
    ["thinking", "Evaluating…"],
    ["responding", "Processing…"],
  ] as const)("phase %s reads %s", (runPhase, label) => {
    setRuntime({ activeRunId: "run-1", lastTokenAt: Date.now(), runPhase });
    setup();
    expect(screen.getByText(label)).toBeInTheDocument();
  });
});

describe("slash suggestions", () => {
  it.each([
    ["/", 7],
    ["/pro", 2],
    ["/PRO", 2],
    ["/help ", 0],
    ["hello /", 0],
  ])("%j lists %i commands", (text, count) => {
    setup();
    type(text);
    expect(screen.queryAllByRole("option")).toHaveLength(count);
  });

  it("Tab completes the highlighted command, with a space only when it takes an argument", () => {
    setup();
    type("/pro");
    fireEvent.keyDown(area(), { key: "Tab" });
    expect(area().value).toBe("/profile ");
    expect(screen.queryAllByRole("option")).toHaveLength(0);
    type("/he");
    fireEvent.keyDown(area(), { key: "ArrowUp" });
    fireEvent.click(screen.getByText("/help"));
    expect(area().value).toBe("/help");
  });

  it("arrow keys wrap and Escape closes the list", () => {
    setup();
    type("/pro");
    fireEvent.keyDown(area(), { key: "ArrowUp" });
    expect(screen.getAllByRole("option")[1]).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(area(), { key: "ArrowDown" });
    expect(screen.getAllByRole("option")[0]).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(area(), { key: "Escape" });
    expect(screen.queryAllByRole("option")).toHaveLength(0);
  });

  it("Enter runs the text as typed, never sends it to the agent, and works while disconnected", async () => {
    const conn = setup("local", "disconnected");
    type("/he");
    enter();
    await waitFor(() => expect(area().value).toBe(""));
    expect(conn.sendMessage).not.toHaveBeenCalled();
  });
});

describe("attachments for a local agent", () => {
  it("adds dialog paths once each and sends them with the message", async () => {
    installBridge({ "plugin:dialog|open": () => ["/home/u/a.txt", "/home/u/b.csv", "/home/u/a.txt"] });
    const conn = setup();
    fireEvent.click(screen.getByRole("button", { name: "Attach files" }));
    await waitFor(() => expect(screen.getAllByTestId("attachment-chip")).toHaveLength(2));
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|open", { multiple: true, title: ATTACH_DIALOG_TITLE });
    expect(screen.getByTitle("/home/u/b.csv")).toHaveTextContent("b.csv");
    expect(sendButton()).toBeEnabled();
    enter();
    expect(conn.sendMessage).toHaveBeenCalledWith("", [{ path: "/home/u/a.txt" }, { path: "/home/u/b.csv" }]);
    expect(screen.queryAllByTestId("attachment-chip")).toHaveLength(0);
  });

  it.each([null, "/one/path.md"])("a dialog answering %j adds nothing or the one path", async (answer) => {
    installBridge({ "plugin:dialog|open": () => answer });
    setup();
    fireEvent.click(screen.getByRole("button", { name: "Attach files" }));
    await waitFor(() => expect(invoke).toHaveBeenCalled());
    // Let the dialog's answer reach the composer before counting.
    await act(async () => {});
    expect(screen.queryAllByTestId("attachment-chip")).toHaveLength(answer ? 1 : 0);
  });

  it("removes a path with its × button", async () => {
    installBridge({ "plugin:dialog|open": () => "/x/y.txt" });
    setup();
    fireEvent.click(screen.getByRole("button", { name: "Attach files" }));
    await screen.findByTestId("attachment-chip");
    fireEvent.click(screen.getByTitle("Remove attachment"));
    expect(screen.queryByTestId("attachment-chip")).not.toBeInTheDocument();
  });
});

describe("attachments for a remote agent", () => {
  const ref = { file_id: "f1", filename: "scan.PDF", content_type: "application/pdf", size: 3 };

  it("reads, uploads and sends ready references, also without text", async () => {
    installBridge({ "plugin:dialog|open": () => ["/docs/scan.PDF"], "plugin:fs|read_file": () => [1, 2, 3] });
    vi.mocked(uploadFile).mockResolvedValue(ref);
    const conn = setup("remote");
    fireEvent.click(screen.getByRole("button", { name: "Attach files" }));
    await waitFor(() => expect(uploadFile).toHaveBeenCalled());
    const file = vi.mocked(uploadFile).mock.calls[0][0];
    expect([file.name, file.type, file.size, Array.from(file.bytes as Uint8Array)]).toEqual([
      "scan.PDF",
      "application/pdf",
      3,
      [1, 2, 3],
    ]);
    await waitFor(() => expect(sendButton()).toBeEnabled());
    expect(screen.getByTestId("attachment-chip")).toHaveTextContent("3 B");
    enter();
    expect(conn.sendMessage).toHaveBeenCalledWith("", [ref]);
    expect(screen.queryByTestId("attachment-chip")).not.toBeInTheDocument();
  });

  it("keeps Send disabled while an upload runs and drops a chip removed meanwhile", async () => {
    installBridge({ "plugin:dialog|open": () => ["/docs/notes"], "plugin:fs|read_file": () => [1] });
    let finish!: (r: typeof ref) => void;
    vi.mocked(uploadFile).mockReturnValue(new Promise((ok) => (finish = ok)));
    setup("remote");
    type("look at this");
    fireEvent.click(screen.getByRole("button", { name: "Attach files" }));
    await waitFor(() => expect(uploadFile).toHaveBeenCalled());
    expect(vi.mocked(uploadFile).mock.calls[0][0].type).toBe("application/octet-stream");
    expect(sendButton()).toBeDisabled();
    fireEvent.click(screen.getByTitle("Remove attachment"));
    await act(async () => finish(ref));
    expect(screen.queryByTestId("attachment-chip")).not.toBeInTheDocument();
    expect(sendButton()).toBeEnabled();
  });

  it.each([
    ["a read failure", () => Promise.reject(new Error("no such file")), "no such file"],
    ["an upload failure without a message", () => Promise.reject(new Error("")), "upload failed"],
  ])("%s turns the chip into an error chip", async (_, read, tip) => {
    installBridge({
      "plugin:dialog|open": () => ["/docs/a.txt"],
      "plugin:fs|read_file": tip === "no such file" ? read : () => [1],
    });
    if (tip !== "no such file") vi.mocked(uploadFile).mockImplementation(read);
    const conn = setup("remote");
    fireEvent.click(screen.getByRole("button", { name: "Attach files" }));
    await waitFor(() => expect(screen.getByTestId("attachment-chip")).toHaveAttribute("title", tip));
    expect(screen.getByText("⚠")).toBeInTheDocument();
    type("go");
    enter();
    expect(conn.sendMessage).toHaveBeenCalledWith("go", []);
    expect(screen.queryByTestId("attachment-chip")).not.toBeInTheDocument();
  });
});

describe("drag and drop", () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
      left: 100,
      top: 500,
      right: 400,
      bottom: 600,
      width: 300,
      height: 100,
      x: 100,
      y: 500,
      toJSON: () => ({}),
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it("shows the overlay over the composer and adds dropped paths inside it, edges included", async () => {
    setup();
    await waitFor(() => expect(listeners.size).toBe(4));
    emit("over", { paths: ["/a"], position: { x: 400, y: 1100 } });
    expect(screen.getByText(DROP_HINT)).toBeInTheDocument();
    emit("over", { paths: ["/a"], position: { x: 100, y: 100 } });
    expect(screen.queryByText(DROP_HINT)).not.toBeInTheDocument();
    emit("drop", { paths: ["/in/side.txt"], position: { x: 800, y: 1200 } });
    expect(screen.getAllByTestId("attachment-chip")).toHaveLength(1);
  });

  it("ignores drops outside and clears the overlay on leave", async () => {
    setup();
    await waitFor(() => expect(listeners.size).toBe(4));
    emit("over", { paths: ["/a"], position: { x: 300, y: 1100 } });
    emit("leave", {});
    expect(screen.queryByText(DROP_HINT)).not.toBeInTheDocument();
    emit("drop", { paths: ["/out/side.txt"], position: { x: 10, y: 10 } });
    expect(screen.queryByTestId("attachment-chip")).not.toBeInTheDocument();
  });

  it("accepts a drop while a run is active", async () => {
    setRuntime({ activeRunId: "r", lastTokenAt: Date.now() });
    setup();
    await waitFor(() => expect(listeners.size).toBe(4));
    emit("drop", { paths: ["/in/run.txt"], position: { x: 300, y: 1100 } });
    expect(screen.getAllByTestId("attachment-chip")).toHaveLength(1);
  });

  it("unsubscribes when it goes", async () => {
    const conn = fakeConnection();
    registerConnection(conn);
    const { unmount } = renderInScope(<Composer />);
    await waitFor(() => expect(listeners.size).toBe(4));
    unmount();
    expect(listeners.size).toBe(0);
  });
});

describe("stall watchdog", () => {
  function running(extra = {}) {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date"] });
    setRuntime({ activeRunId: "run-1", lastTokenAt: Date.now(), runPhase: "responding", ...extra });
    return setup();
  }

  it("ends a run after 180 s without an event and keeps the warning until the next run", () => {
    running();
    act(() => vi.advanceTimersByTime(175_000));
    expect(getRuntime(AGENT).activeRunId).toBe("run-1");
    act(() => vi.advanceTimersByTime(10_000));
    expect(getRuntime(AGENT).activeRunId).toBeNull();
    expect(getRuntime(AGENT).runPhase).toBe("idle");
    expect(screen.getByText(`⚠ ${STALL_WARNING}`)).toBeInTheDocument();
    expect(sendButton()).toBeInTheDocument();
    expect(area()).toBeEnabled();
    act(() => chatSeed.set(AGENT, { activeRunId: "run-2" }));
    expect(screen.queryByText(`⚠ ${STALL_WARNING}`)).not.toBeInTheDocument();
  });

  it("restarts its count at every event", () => {
    running();
    act(() => vi.advanceTimersByTime(170_000));
    act(() => chatSeed.set(AGENT, { lastTokenAt: Date.now() }));
    act(() => vi.advanceTimersByTime(170_000));
    expect(getRuntime(AGENT).activeRunId).toBe("run-1");
  });

  it("does not end a run that waits for an approval, and counts from the answer on", () => {
    chatSeed.addAgentMessage(AGENT, "a1", "run-1");
    chatSeed.addShellApproval(AGENT, "run-1", "ap1", "ls", "");
    running({ runPhase: "tool" });
    act(() => vi.advanceTimersByTime(600_000));
    expect(getRuntime(AGENT).activeRunId).toBe("run-1");
    expect(screen.queryByText(`⚠ ${STALL_WARNING}`)).not.toBeInTheDocument();
    act(() => chatSeed.resolveShellApproval(AGENT, "ap1", "approved"));
    act(() => vi.advanceTimersByTime(170_000));
    expect(getRuntime(AGENT).activeRunId).toBe("run-1");
    act(() => vi.advanceTimersByTime(15_000));
    expect(getRuntime(AGENT).activeRunId).toBeNull();
  });
});
