import { describe, expect, it } from "vitest";
import { readDaemonEvent, readRemoteEvent } from "./runEvents";
import { reduceRunEvent } from "./runReducer";
import { DEFAULT_RUNTIME, type AgentRuntime, type ChatMessage, type MessagePart } from "./runtimeTypes";

const T0 = 1_700_000_000_000;

function agentMessage(runId: string, parts: MessagePart[] = []): ChatMessage {
  return { id: `m-${runId}`, role: "agent", runId, parts, timestamp: new Date(T0) };
}

/** A runtime whose run r1 is in progress, with an empty answer, thinking since T0. */
function running(extra: Partial<AgentRuntime> = {}): AgentRuntime {
  return {
    ...DEFAULT_RUNTIME,
    status: "connected",
    activeRunId: "r1",
    runPhase: "thinking",
    lastTokenAt: T0,
    messages: [agentMessage("r1")],
    ...extra,
  };
}

/** r1 ended (cancelled): no run is active. */
const ended = (parts: MessagePart[] = []) =>
  running({ activeRunId: null, runPhase: "idle", messages: [agentMessage("r1", parts)] });

/** A run id and an event as the wire carries it (the daemon's frame adds the run id when there is one). */
type Step = [run: string, event: Record<string, unknown>];

/**
 * Reads the steps as each transport reads them and applies them one millisecond apart; new message ids
 * are n1, n2, …
 */
function reduce(kind: "local" | "remote", start: AgentRuntime, steps: Step[]): AgentRuntime {
  let ids = 0;
  return steps.reduce((rt, [run, wire], i) => {
    const event =
      kind === "local"
        ? readDaemonEvent(JSON.stringify(run === "" ? wire : { ...wire, run_id: run }))
        : readRemoteEvent(wire, run);
    if (event === null || event.type === "ext_pairing_request" || event.type === "ext_pairing_cancel") return rt;
    return reduceRunEvent(rt, event, { now: T0 + 1 + i, newId: () => `n${++ids}` });
  }, start);
}

const partsOf = (rt: AgentRuntime, runId = "r1") => rt.messages.filter((m) => m.runId === runId).at(-1)!.parts;

describe("streamed parts, for both connection kinds", () => {
  describe.each(["local", "remote"] as const)("%s", (kind) => {
    it("builds thinking, a tool call and text, and closes everything on done", () => {
      const rt = reduce(kind, running(), [
        ["r1", { type: "thinking_delta", delta: "Let me " }],
        ["r1", { type: "thinking_delta", delta: "look." }],
        ["r1", { type: "thinking_done" }],
        ["r1", { type: "tool_start", tool_name: "read_file", call_id: "c1", arguments: { path: "a.txt" } }],
        ["r1", { type: "tool_result", call_id: "c1", output: { lines: 2 } }],
        ["r1", { type: "tool_start", tool_name: "list", arguments: {} }],
        ["r1", { type: "text_delta", delta: "Do" }],
        ["r1", { type: "text_delta", delta: "ne" }],
        ["r1", { type: "done", output_text: "" }],
      ]);
      expect(rt).toMatchObject({ activeRunId: null, runPhase: "idle", lastTokenAt: T0 + 8 });
      expect(partsOf(rt)).toEqual([
        { type: "thinking", content: "Let me look.", done: true, startedAt: T0 + 1, duration: 2 },
        {
          type: "tool_call",
          toolName: "read_file",
          callId: "c1",
          arguments: '{"path":"a.txt"}',
          done: true,
          startedAt: T0 + 4,
          result: '{"lines":2}',
          duration: 1,
        },
        // The call without a result and without a call id (named by its tool) is closed by the end.
        { type: "tool_call", toolName: "list", callId: "list", done: true, startedAt: T0 + 6, duration: 3 },
        { type: "text", content: "Done" },
      ]);
    });

    it.each<[string, Step[], Partial<AgentRuntime>]>([
      ["thinking", [["r1", { type: "thinking_delta", delta: "x" }]], { runPhase: "thinking", lastTokenAt: T0 + 1 }],
      ["a tool call", [["r1", { type: "tool_start", tool_name: "t" }]], { runPhase: "tool", lastTokenAt: T0 + 1 }],
      ["text", [["r1", { type: "text_delta", delta: "x" }]], { runPhase: "responding", lastTokenAt: T0 + 1 }],
      [
        "a tool result, which keeps the phase",
        [
          ["r1", { type: "tool_start", tool_name: "t" }],
          ["r1", { type: "tool_result", tool_name: "t", output: "ok" }],
        ],
        { runPhase: "tool", lastTokenAt: T0 + 2 },
      ],
    ])("moves the phase and the stall clock for %s", (_case, steps, expected) => {
      expect(reduce(kind, running(), steps)).toMatchObject(expected);
    });

    it("replaces the last text with done's output text, and keeps it for an empty one", () => {
      const draft = reduce(kind, running(), [["r1", { type: "text_delta", delta: "draft" }]]);
      expect(partsOf(reduce(kind, draft, [["r1", { type: "done", output_text: "final" }]]))).toEqual([
        { type: "text", content: "final" },
      ]);
      expect(partsOf(reduce(kind, draft, [["r1", { type: "done" }]]))).toEqual([{ type: "text", content: "draft" }]);
    });

    it("a thinking part that starts after the run ended is closed at once", () => {
      const rt = reduce(kind, ended([{ type: "text", content: "partial" }]), [
        ["r1", { type: "thinking_delta", delta: "…" }],
      ]);
      expect(partsOf(rt).at(-1)).toEqual({
        type: "thinking",
        content: "…",
        done: true,
        startedAt: T0 + 1,
        duration: 0,
      });
    });

    it("an error ends the run with a failure line after its text, closing open parts", () => {
      const rt = reduce(kind, running(), [
        ["r1", { type: "text_delta", delta: "partial" }],
        ["r1", { type: "tool_start", tool_name: "web" }],
        ["r1", { type: "error", code: "provider", message: "model overloaded" }],
      ]);
      expect(rt).toMatchObject({ activeRunId: null, runPhase: "idle" });
      expect(partsOf(rt)).toEqual([
        { type: "text", content: "partial" },
        { type: "tool_call", toolName: "web", callId: "web", done: true, startedAt: T0 + 2, duration: 1 },
        { type: "text", content: "\n\n⚠ model overloaded" },
      ]);
      expect(partsOf(reduce(kind, running(), [["r1", { type: "error" }]]))).toEqual([
        { type: "text", content: "\n\n⚠ run error" },
      ]);
    });

    it("events of an older run change its message only, never the run in progress", () => {
      const start = running({ messages: [agentMessage("old"), agentMessage("r1")] });
      const rt = reduce(kind, start, [
        ["old", { type: "text_delta", delta: "late" }],
        ["old", { type: "tool_start", tool_name: "t" }],
        ["old", { type: "done", output_text: "old answer" }],
      ]);
      expect(rt).toMatchObject({ activeRunId: "r1", runPhase: "thinking", lastTokenAt: T0 });
      expect(partsOf(rt, "old")).toEqual([
        { type: "text", content: "old answer" },
        { type: "tool_call", toolName: "t", callId: "t", done: true, startedAt: T0 + 2, duration: 0 },
      ]);
    });

    it("an error of a run no longer in progress changes nothing, and its done still ends its message", () => {
      const start = ended([{ type: "text", content: "partial" }]);
      const erred = reduce(kind, start, [["r1", { type: "error", message: "late" }]]);
      expect(erred).toBe(start);
      expect(partsOf(reduce(kind, erred, [["r1", { type: "done", output_text: "final" }]]))).toEqual([
        { type: "text", content: "final" },
      ]);
    });

    it("an event of the run that just stopped moves the phase and the clock as the protocol says", () => {
      expect(reduce(kind, ended(), [["r1", { type: "thinking_delta", delta: "…" }]])).toMatchObject({
        activeRunId: null,
        runPhase: "thinking",
        lastTokenAt: T0 + 1,
      });
    });

    it("leaves the state alone for an unknown event", () => {
      const start = running();
      expect(reduce(kind, start, [["r1", { type: "heartbeat" }]])).toBe(start);
    });
  });
});

describe("what only the local daemon sends", () => {
  it.each<[string, AgentRuntime, Step[], Partial<AgentRuntime>]>([
    [
      "ack authenticated connects",
      DEFAULT_RUNTIME,
      [["", { type: "ack", message: "authenticated" }]],
      { status: "connected" },
    ],
    [
      "another ack changes nothing",
      DEFAULT_RUNTIME,
      [["", { type: "ack", message: "connected" }]],
      { status: "disconnected" },
    ],
    [
      "an unauthorized error shows error",
      running(),
      [["", { type: "error", code: "unauthorized" }]],
      { status: "error", activeRunId: "r1" },
    ],
    [
      "an unauthorized error that names the run in progress leaves the run going",
      running(),
      [["r1", { type: "error", code: "unauthorized", message: "Invalid or missing token" }]],
      { status: "error", activeRunId: "r1", runPhase: "thinking" },
    ],
    [
      "an event without a run id moves the phase even with no run active",
      ended(),
      [["", { type: "text_delta", delta: "x" }]],
      { runPhase: "responding", lastTokenAt: T0 + 1, activeRunId: null },
    ],
    [
      "done without a run id ends the run in progress",
      running(),
      [["", { type: "done", output_text: "other" }]],
      { activeRunId: null, runPhase: "idle" },
    ],
    [
      "an error of an older run changes nothing",
      running(),
      [["old", { type: "error", message: "late" }]],
      { activeRunId: "r1", runPhase: "thinking" },
    ],
  ])("%s", (_case, start, steps, expected) => {
    expect(reduce("local", start, steps)).toMatchObject(expected);
  });

  it("reads the daemon's context window, keeping the old one when it sends none", () => {
    const usage = { type: "token_usage", prompt_tokens: 10, completion_tokens: 5, total_tokens: 15 };
    expect(reduce("local", running(), [["r1", { ...usage, context_window: 200000 }]]).tokenUsage).toEqual({
      promptTokens: 10,
      completionTokens: 5,
      totalTokens: 15,
      contextWindow: 200000,
    });
    expect(reduce("local", running(), [["r1", usage]]).tokenUsage.contextWindow).toBe(128000);
  });

  it("adds approval cards to the run in progress and marks it as using a tool", () => {
    const rt = reduce("local", running(), [
      ["r1", { type: "shell_approval_request", approval_id: "a1", command: "ls", message: "m" }],
      ["r1", { type: "fs_approval_request", approval_id: "a2", operation: "read", path: "/p", message: "m2" }],
    ]);
    expect(rt).toMatchObject({ activeRunId: "r1", runPhase: "tool", lastTokenAt: T0 + 2 });
    expect(partsOf(rt)).toEqual([
      { type: "shell_approval", approvalId: "a1", command: "ls", message: "m", status: "pending" },
      { type: "fs_approval", approvalId: "a2", operation: "read", path: "/p", message: "m2", status: "pending" },
    ]);
  });

  it("an approval after the run ended starts a message for its run and makes it active again", () => {
    const rt = reduce("local", ended(), [["r1", { type: "shell_approval_request", approval_id: "a1", command: "ls" }]]);
    expect(rt).toMatchObject({ activeRunId: "r1", runPhase: "tool" });
    expect(rt.messages.map((m) => [m.id, m.runId, m.parts.length])).toEqual([
      ["m-r1", "r1", 0],
      ["n1", "r1", 1],
    ]);
  });

  it("a skill suggestion joins its run's message, or starts one without touching the active run", () => {
    const suggestion = {
      type: "skill_suggestion",
      suggestion_id: "s1",
      name: "n",
      description: "d",
      instructions: "i",
    };
    const joined = reduce("local", running(), [["r1", suggestion]]);
    expect(joined.messages).toHaveLength(1);
    expect(partsOf(joined)[0]).toMatchObject({ type: "skill_suggestion", suggestionId: "s1", status: "pending" });

    const started = reduce("local", running(), [["other", suggestion]]);
    expect(started.activeRunId).toBe("r1");
    expect(started.messages.map((m) => m.runId)).toEqual(["r1", "other"]);
  });
});

describe("what a remote agent's stream does differently", () => {
  it("keeps its own context window", () => {
    const usage = { type: "token_usage", prompt_tokens: 1, completion_tokens: 2, total_tokens: 3, context_window: 9 };
    expect(reduce("remote", running(), [["r1", usage]]).tokenUsage).toEqual({
      promptTokens: 1,
      completionTokens: 2,
      totalTokens: 3,
      contextWindow: 128000,
    });
  });

  it.each([
    ["approval requests", { type: "shell_approval_request", approval_id: "a1", command: "ls" }],
    ["skill suggestions", { type: "skill_suggestion", suggestion_id: "s1" }],
    ["acknowledgements", { type: "ack", message: "authenticated" }],
  ])("ignores %s", (_case, event) => {
    const start = ended();
    expect(reduce("remote", start, [["r1", event]])).toBe(start);
  });
});
