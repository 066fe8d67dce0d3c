import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chatSeed } from "./runtime.testkit";
import { getRuntime, updateRuntime, useAgentRuntimeStore } from "./runtimeStore";
import * as ops from "./runtimeUpdates";
import {
  DEFAULT_RUNTIME,
  type AgentRuntime,
  type ChatMessage,
  type MessagePart,
  type ThinkingPart,
  type ToolCallPart,
} from "./runtimeTypes";

const store = () => useAgentRuntimeStore.getState();
const T0 = 1_700_000_000_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  useAgentRuntimeStore.setState({ runtimes: {} });
});
afterEach(() => vi.useRealTimers());

function agentMsg(id: string, runId: string, parts: MessagePart[]): ChatMessage {
  return { id, role: "agent", runId, parts, timestamp: new Date(T0) };
}
function seed(agentId: string, messages: ChatMessage[], extra: Partial<AgentRuntime> = {}) {
  useAgentRuntimeStore.setState((s) => ({
    runtimes: { ...s.runtimes, [agentId]: { ...DEFAULT_RUNTIME, ...extra, messages } },
  }));
}
const parts = (agentId = "a", index = -1) => getRuntime(agentId).messages.at(index)!.parts;

describe("the store's one update", () => {
  it("reads the default record for an unknown agent and keeps it out of the map", () => {
    expect(getRuntime("nobody")).toBe(DEFAULT_RUNTIME);
    expect(DEFAULT_RUNTIME).toEqual({
      status: "disconnected",
      activeRunId: null,
      sessionId: null,
      runPhase: "idle",
      lastTokenAt: null,
      tokenUsage: { promptTokens: 0, completionTokens: 0, totalTokens: 0, contextWindow: 128000 },
      messages: [],
    });
    expect(store().runtimes).toEqual({});
  });

  it("creates a missing runtime from the default one, even for a change that changes nothing", () => {
    updateRuntime("a", (rt) => rt);
    expect(getRuntime("a")).toEqual(DEFAULT_RUNTIME);
    expect(getRuntime("a")).not.toBe(DEFAULT_RUNTIME);
    updateRuntime("b", (rt) => ({ ...rt, status: "connected" }));
    expect(getRuntime("b")).toEqual({ ...DEFAULT_RUNTIME, status: "connected" });
  });

  it("changes one agent without touching another agent's runtime or unchanged fields", () => {
    seed("a", [agentMsg("m1", "r1", [{ type: "text", content: "x" }])]);
    seed("b", []);
    const before = store().runtimes;
    chatSeed.set("a", { status: "connecting" });
    const after = store().runtimes;
    expect(after).not.toBe(before);
    expect(after.b).toBe(before.b);
    expect(after.a.messages).toBe(before.a.messages);
    expect(after.a.tokenUsage).toBe(before.a.tokenUsage);
  });

  it("keeps the whole state, and notifies nobody, when a change answers the same record", () => {
    seed("a", [], { status: "connected" });
    const before = store().runtimes;
    const listener = vi.fn();
    const unsubscribe = useAgentRuntimeStore.subscribe(listener);
    updateRuntime("a", (rt) => ops.setField(rt, "status", "connected"));
    updateRuntime("a", ops.clearMessages);
    unsubscribe();
    expect(store().runtimes).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });

  it("clearMessages empties the chat; startConversation keeps only the status", () => {
    seed("a", [agentMsg("m1", "r1", [])], { status: "connected", activeRunId: "r1", sessionId: "s0" });
    chatSeed.clearMessages("a");
    expect(getRuntime("a")).toMatchObject({ messages: [], activeRunId: "r1", sessionId: "s0" });
    updateRuntime("a", (rt) => ops.startConversation(rt, "s1"));
    expect(getRuntime("a")).toEqual({ ...DEFAULT_RUNTIME, status: "connected", sessionId: "s1" });
  });
});

describe("appending messages", () => {
  const attachment = { file_id: "f1", filename: "a.png", content_type: "image/png", size: 12 };
  it.each([
    [
      "user with attachments and empty text",
      () => chatSeed.addUserMessage("a", "u1", "", [attachment]),
      {
        id: "u1",
        role: "user",
        parts: [
          { type: "attachment", fileId: "f1", filename: "a.png", contentType: "image/png", size: 12 },
          { type: "text", content: "" },
        ],
      },
    ],
    [
      "user text only",
      () => chatSeed.addUserMessage("a", "u2", "hi"),
      { id: "u2", role: "user", parts: [{ type: "text", content: "hi" }] },
    ],
    [
      "system",
      () => chatSeed.addSystemMessage("a", "s1", "note"),
      { id: "s1", role: "system", parts: [{ type: "text", content: "note" }] },
    ],
    ["agent", () => chatSeed.addAgentMessage("a", "g1", "r1"), { id: "g1", role: "agent", runId: "r1", parts: [] }],
  ] as const)("%s", (_name, op, expected) => {
    seed("a", [agentMsg("old", "r0", [])]);
    const old = getRuntime("a").messages[0];
    op();
    const messages = getRuntime("a").messages;
    expect(messages).toHaveLength(2);
    expect(messages[0]).toBe(old);
    expect(messages[1]).toEqual({ ...expected, timestamp: new Date(T0) });
  });
});

describe("notes that no longer hold", () => {
  const note = (id: string, text: string): ChatMessage => ({
    id,
    role: "system",
    parts: [{ type: "text", content: text }],
    timestamp: new Date(T0),
  });

  it("a note is replaced in its place, or taken out; other messages keep their identity", () => {
    seed("a", [note("s1", "waiting"), agentMsg("g1", "r1", []), note("s2", "other")]);
    const [, answer, other] = getRuntime("a").messages;
    updateRuntime("a", (rt) => ops.replaceSystemText(rt, "s1", "stopped"));
    expect(getRuntime("a").messages.map((m) => m.parts)).toEqual([
      [{ type: "text", content: "stopped" }],
      [],
      [{ type: "text", content: "other" }],
    ]);
    expect(getRuntime("a").messages[1]).toBe(answer);
    updateRuntime("a", (rt) => ops.removeMessage(rt, "s1"));
    expect(getRuntime("a").messages).toEqual([answer, other]);
    expect(getRuntime("a").messages[1]).toBe(other);
  });

  it("an id that names no note changes nothing; an agent message is never rewritten as a note", () => {
    seed("a", [agentMsg("g1", "r1", [])]);
    const before = getRuntime("a");
    for (const change of [
      (rt: AgentRuntime) => ops.replaceSystemText(rt, "gone", "x"),
      (rt: AgentRuntime) => ops.replaceSystemText(rt, "g1", "x"),
      (rt: AgentRuntime) => ops.removeMessage(rt, "gone"),
    ])
      expect(change(before)).toBe(before);
  });
});

describe("run-addressed operations", () => {
  const text = (content: string): MessagePart => ({ type: "text", content });
  const thinking = (content: string, done: boolean): ThinkingPart =>
    done
      ? { type: "thinking", content, done, startedAt: T0 - 500, duration: 100 }
      : { type: "thinking", content, done, startedAt: T0 - 500 };
  const tool = (callId: string, done = false): ToolCallPart =>
    done
      ? { type: "tool_call", toolName: "t", callId, done: true, startedAt: T0 - 300, result: "old", duration: 1 }
      : { type: "tool_call", toolName: "t", callId, done: false, startedAt: T0 - 300 };

  // [name, parts before, operation on run r1, parts after]
  const table: [string, MessagePart[], () => void, MessagePart[]][] = [
    ["text delta into an empty message", [], () => chatSeed.appendTextDelta("a", "r1", "he"), [text("he")]],
    [
      "text delta merges into a trailing text part",
      [text("he")],
      () => chatSeed.appendTextDelta("a", "r1", "llo"),
      [text("hello")],
    ],
    [
      "text delta after a tool call starts a new part",
      [text("a"), tool("c1")],
      () => chatSeed.appendTextDelta("a", "r1", "b"),
      [text("a"), tool("c1"), text("b")],
    ],
    [
      "thinking delta into an empty message",
      [],
      () => chatSeed.appendThinkingDelta("a", "r1", "hm"),
      [{ type: "thinking", content: "hm", done: false, startedAt: T0 }],
    ],
    [
      "thinking delta merges into open thinking",
      [thinking("a", false)],
      () => chatSeed.appendThinkingDelta("a", "r1", "b"),
      [thinking("ab", false)],
    ],
    [
      "thinking delta after finished thinking starts a new part",
      [thinking("a", true)],
      () => chatSeed.appendThinkingDelta("a", "r1", "b"),
      [thinking("a", true), { type: "thinking", content: "b", done: false, startedAt: T0 }],
    ],
    [
      "finalizeThinking closes every open thinking part",
      [thinking("a", false), text("x"), thinking("b", false)],
      () => chatSeed.finalizeThinking("a", "r1"),
      [
        { ...thinking("a", false), done: true, duration: 500 },
        text("x"),
        { ...thinking("b", false), done: true, duration: 500 },
      ],
    ],
    [
      "addToolCall with arguments",
      [],
      () => chatSeed.addToolCall("a", "r1", "read", "c9", '{"p":1}'),
      [{ type: "tool_call", toolName: "read", callId: "c9", arguments: '{"p":1}', done: false, startedAt: T0 }],
    ],
    [
      "addToolCall without arguments leaves the key out",
      [],
      () => chatSeed.addToolCall("a", "r1", "read", "read", undefined),
      [{ type: "tool_call", toolName: "read", callId: "read", done: false, startedAt: T0 }],
    ],
    [
      "setToolResult completes every call with the id",
      [tool("c1"), tool("c2"), tool("c1")],
      () => chatSeed.setToolResult("a", "r1", "c1", "out"),
      [
        { ...tool("c1"), done: true, result: "out", duration: 300 },
        tool("c2"),
        { ...tool("c1"), done: true, result: "out", duration: 300 },
      ],
    ],
    [
      "a second result overwrites the first",
      [tool("c1", true)],
      () => chatSeed.setToolResult("a", "r1", "c1", "new"),
      [{ ...tool("c1", true), result: "new", duration: 300 }],
    ],
    [
      "closeOpenParts closes thinking and running tools only",
      [thinking("a", false), tool("c1"), tool("c2", true), text("t")],
      () => chatSeed.closeOpenParts("a", "r1"),
      [
        { ...thinking("a", false), done: true, duration: 500 },
        { ...tool("c1"), done: true, duration: 300 },
        tool("c2", true),
        text("t"),
      ],
    ],
    [
      "finalize replaces the last text part only",
      [text("a"), tool("c1"), text("b")],
      () => chatSeed.finalizeAgentMessage("a", "r1", "final"),
      [text("a"), tool("c1"), text("final")],
    ],
    [
      "finalize appends text to a message of tool calls",
      [tool("c1")],
      () => chatSeed.finalizeAgentMessage("a", "r1", "final"),
      [tool("c1"), text("final")],
    ],
    [
      "finalize with empty text keeps a failure line",
      [text("partial\n\n⚠ boom")],
      () => chatSeed.finalizeAgentMessage("a", "r1", ""),
      [text("partial\n\n⚠ boom")],
    ],
    [
      "finalize with no text keeps the message",
      [text("a")],
      () => chatSeed.finalizeAgentMessage("a", "r1", null),
      [text("a")],
    ],
    [
      "shell approval",
      [],
      () => chatSeed.addShellApproval("a", "r1", "ap1", "ls", "run ls?"),
      [{ type: "shell_approval", approvalId: "ap1", command: "ls", message: "run ls?", status: "pending" }],
    ],
    [
      "fs approval",
      [],
      () => chatSeed.addFsApproval("a", "r1", "ap2", "write", "/tmp/x", "write?"),
      [
        {
          type: "fs_approval",
          approvalId: "ap2",
          operation: "write",
          path: "/tmp/x",
          message: "write?",
          status: "pending",
        },
      ],
    ],
    [
      "skill suggestion",
      [],
      () => chatSeed.addSkillSuggestion("a", "r1", "sg1", "n", "d", "i"),
      [
        {
          type: "skill_suggestion",
          suggestionId: "sg1",
          name: "n",
          description: "d",
          instructions: "i",
          status: "pending",
        },
      ],
    ],
  ];

  it.each(table)("%s", (_name, before, op, after) => {
    const other = agentMsg("m0", "r0", [text("other")]);
    seed("a", [other, agentMsg("m1", "r1", before)]);
    seed("b", []);
    const { runtimes } = store();
    op();
    const next = store().runtimes;
    expect(parts()).toEqual(after);
    expect(next.b).toBe(runtimes.b);
    expect(next.a.messages[0]).toBe(other);
    // Parts that the operation did not touch keep their identity.
    for (const [i, part] of before.entries()) {
      if (JSON.stringify(part) === JSON.stringify(after[i])) expect(parts()[i]).toBe(part);
    }
  });

  it("changes only the newest message of a run", () => {
    seed("a", [agentMsg("m1", "r1", []), agentMsg("m2", "r1", [])]);
    const first = getRuntime("a").messages[0];
    chatSeed.appendTextDelta("a", "r1", "x");
    expect(getRuntime("a").messages[0]).toBe(first);
    expect(parts()).toEqual([text("x")]);
  });

  it.each([
    ["appendTextDelta", () => chatSeed.appendTextDelta("a", "nope", "x")],
    ["appendThinkingDelta", () => chatSeed.appendThinkingDelta("a", "nope", "x")],
    ["finalizeThinking", () => chatSeed.finalizeThinking("a", "nope")],
    ["addToolCall", () => chatSeed.addToolCall("a", "nope", "t", "c")],
    ["setToolResult", () => chatSeed.setToolResult("a", "nope", "c", "r")],
    ["closeOpenParts", () => chatSeed.closeOpenParts("a", "nope")],
    ["finalizeAgentMessage", () => chatSeed.finalizeAgentMessage("a", "nope", "x")],
    ["addShellApproval", () => chatSeed.addShellApproval("a", "nope", "x", "c", "m")],
  ] as const)("%s for an unknown run changes no message", (_name, op) => {
    seed("a", [agentMsg("m1", "r1", [text("keep")])]);
    const before = store().runtimes;
    op();
    expect(store().runtimes).toBe(before);
  });

  it("a run-addressed operation still creates a missing runtime", () => {
    chatSeed.appendTextDelta("z", "r1", "x");
    expect(getRuntime("z")).toEqual(DEFAULT_RUNTIME);
    expect(store().runtimes.z).toBeDefined();
  });

  it("a user message carrying no run id is never a target", () => {
    chatSeed.addUserMessage("a", "u1", "hi");
    chatSeed.appendTextDelta("a", "", "x");
    expect(parts()).toEqual([text("hi")]);
  });
});

describe("resolving answers", () => {
  const shell = (approvalId: string) =>
    ({ type: "shell_approval", approvalId, command: "c", message: "m", status: "pending" }) as const;
  const fs = (approvalId: string) =>
    ({ type: "fs_approval", approvalId, operation: "o", path: "p", message: "m", status: "pending" }) as const;
  const skill = (suggestionId: string) =>
    ({
      type: "skill_suggestion",
      suggestionId,
      name: "n",
      description: "d",
      instructions: "i",
      status: "pending",
    }) as const;

  it.each([
    ["shell", shell, () => chatSeed.resolveShellApproval("a", "x", "approved"), "approved"],
    ["fs", fs, () => chatSeed.resolveFsApproval("a", "x", "denied"), "denied"],
    ["skill", skill, () => chatSeed.resolveSkillSuggestion("a", "x", "accepted"), "accepted"],
  ] as const)("%s: every matching part in every run gets the status", (_name, make, op, status) => {
    seed("a", [
      agentMsg("m1", "r1", [make("x"), make("y")]),
      agentMsg("m2", "r2", [make("x")]),
      agentMsg("m3", "r3", [make("y")]),
    ]);
    const before = getRuntime("a").messages;
    op();
    const after = getRuntime("a").messages;
    expect(after[0].parts.map((p) => (p as { status: string }).status)).toEqual([status, "pending"]);
    expect(after[0].parts[1]).toBe(before[0].parts[1]);
    expect(after[1].parts[0]).toMatchObject({ status });
    expect(after[2]).toBe(before[2]);
  });

  it("a status already set leaves the state alone", () => {
    seed("a", [agentMsg("m1", "r1", [{ ...shell("x"), status: "approved" }])]);
    const before = store().runtimes;
    chatSeed.resolveShellApproval("a", "x", "approved");
    expect(store().runtimes).toBe(before);
  });
});
