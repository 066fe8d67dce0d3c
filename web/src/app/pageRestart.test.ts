import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Agent } from "../lib/api/types";
import { usePanelStore, MAIN_TAB } from "../lib/agents/panelStore";
import { getRuntime, useAgentRuntimeStore } from "../lib/agents/runtimeStore";
import { chatSeed } from "../lib/agents/runtime.testkit";
import { HELD_CHATS_KEY, LOCAL_AGENT_ID_KEY } from "../lib/settings/keys";
import {
  NOTHING_LOST,
  PAGE_CRASHED,
  PAGE_OUT_OF_MEMORY,
  UNKNOWN_LOSS,
  notePageRestart,
  recordHeldChats,
  restartNote,
} from "./pageRestart";

const held = () => JSON.parse(sessionStorage.getItem(HELD_CHATS_KEY) ?? "null");
const notes = (agentId: string) =>
  getRuntime(agentId).messages.map((m) => m.parts.map((p) => p.type === "text" && p.content));
const record = (named: { label: string; answering: boolean }[], more = 0) => JSON.stringify({ named, more });

/** Keeps the record while the test runs; the recording stops after it, whatever happened. */
const recordings: (() => void)[] = [];
function recording(): () => void {
  const stop = recordHeldChats();
  recordings.push(stop);
  return stop;
}

/** The page as the shell loads it again after its process ended: the mark in its address. */
function restartedPage(mark: string) {
  useAgentRuntimeStore.setState({ runtimes: {} });
  window.history.replaceState(null, "", `/index.html?restarted=${mark}`);
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  useAgentRuntimeStore.setState({ runtimes: {} });
  usePanelStore.setState({ panelOpen: true, activeTab: MAIN_TAB, agentTabs: [] });
});
afterEach(() => {
  recordings.splice(0).forEach((stop) => stop());
  window.history.replaceState(null, "", "/");
  vi.restoreAllMocks();
});

describe("the note of a page loaded again", () => {
  it.each([
    ["crashed", null, `${PAGE_CRASHED} ${UNKNOWN_LOSS}`],
    ["memory", { named: [], more: 0 }, `${PAGE_OUT_OF_MEMORY} ${NOTHING_LOST}`],
    [
      "crashed",
      {
        named: [
          { label: "Local agent", answering: true },
          { label: "Remote worker", answering: false },
        ],
        more: 0,
      },
      `${PAGE_CRASHED} Lost with it: the conversation with Local agent, and the answer it was writing; ` +
        "the conversation with Remote worker.",
    ],
    [
      "crashed",
      { named: [{ label: "Local agent", answering: false }], more: 1 },
      `${PAGE_CRASHED} Lost with it: the conversation with Local agent; 1 other conversation.`,
    ],
    ["crashed", { named: [], more: 3 }, `${PAGE_CRASHED} Lost with it: 3 other conversations.`],
  ])("%s, having held %j", (mark, lost, note) => {
    expect(restartNote(mark, lost)).toBe(note);
  });
});

describe("what the page holds, and what a page loaded again says of it", () => {
  it("records whose conversations are open and whether an answer is coming, as they change", () => {
    // A tab's label is all the record takes of it.
    usePanelStore.setState({ agentTabs: [{ id: "a1", label: "Local agent" } as Agent] });
    const stop = recording();
    expect(held()).toEqual({ named: [], more: 0 });
    chatSeed.addUserMessage("a1", "m1", "hi");
    expect(held()).toEqual({ named: [{ label: "Local agent", answering: false }], more: 0 });
    chatSeed.set("a1", { activeRunId: "r1" });
    chatSeed.addAgentMessage("a2", "g2", "r2");
    expect(held().named).toEqual([
      { label: "Local agent", answering: true },
      { label: "a2", answering: false },
    ]);
    stop();
    useAgentRuntimeStore.setState({ runtimes: {} });
    expect(held().named).toHaveLength(2);
  });

  it("counts only what the user or an agent said: a chat of notes alone, or none at all, is no conversation", () => {
    const stop = recording();
    chatSeed.set("empty", { activeRunId: null });
    chatSeed.addSystemMessage("notes", "s1", "Starting the agent…");
    chatSeed.addSystemMessage("talk", "s2", "a note before the talk");
    chatSeed.addUserMessage("talk", "u1", "hi");
    expect(Object.keys(useAgentRuntimeStore.getState().runtimes)).toEqual(["empty", "notes", "talk"]);
    expect(held()).toEqual({ named: [{ label: "talk", answering: false }], more: 0 });
    stop();
  });

  it("after a restart's own note, the next restart says no conversation was open; one said since is named", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    usePanelStore.setState({ agentTabs: [{ id: "a1", label: "Local agent" } as Agent] });
    sessionStorage.setItem(HELD_CHATS_KEY, record([]));
    // The first restart, as the page starts: the note, then the record.
    restartedPage("crashed");
    notePageRestart();
    let stop = recording();
    expect(notes("a1")).toEqual([[`${PAGE_CRASHED} ${NOTHING_LOST}`]]);
    stop();
    // The second: nothing was said in between.
    restartedPage("crashed");
    notePageRestart();
    stop = recording();
    expect(notes("a1")).toEqual([[`${PAGE_CRASHED} ${NOTHING_LOST}`]]);
    // The user speaks; the third restart names the conversation.
    chatSeed.addUserMessage("a1", "u1", "hello");
    stop();
    restartedPage("crashed");
    notePageRestart();
    expect(notes("a1")).toEqual([[`${PAGE_CRASHED} Lost with it: the conversation with Local agent.`]]);
  });

  it("keeps the record small however many conversations and however long their names, and the note says all", () => {
    const long = "Agent " + "ü".repeat(400_000) + " end"; // a name of about 800 KB as UTF-16
    usePanelStore.setState({
      agentTabs: Array.from({ length: 40 }, (_, i) => ({ id: `a${i}`, label: i === 3 ? long : `Agent ${i}` }) as Agent),
    });
    for (let i = 0; i < 40; i++) chatSeed.addUserMessage(`a${i}`, `m${i}`, "hi");
    chatSeed.set("a3", { activeRunId: "r3" });
    const stop = recording();
    stop();
    const stored = sessionStorage.getItem(HELD_CHATS_KEY)!;
    expect(stored.length).toBeLessThan(2048);
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a0");
    restartedPage("crashed");
    notePageRestart();
    const [[note]] = notes("a0");
    expect(note).toBe(
      `${PAGE_CRASHED} Lost with it: the conversation with Agent 0; the conversation with Agent 1; ` +
        `the conversation with Agent 2; the conversation with Agent ${"ü".repeat(54)}…, and the answer it was ` +
        "writing; " +
        [4, 5, 6, 7, 8, 9].map((i) => `the conversation with Agent ${i}`).join("; ") +
        "; 30 other conversations.",
    );
  });

  it("puts a name on one line, and a name cut once reads the same when read back", () => {
    usePanelStore.setState({
      agentTabs: [
        { id: "a1", label: "  Local\n\tagent  " },
        { id: "a2", label: "x".repeat(80) },
        { id: "a3", label: " \n " },
      ] as Agent[],
    });
    for (const id of ["a1", "a2", "a3"]) chatSeed.addUserMessage(id, `m-${id}`, "hi");
    recording()();
    const named = [
      { label: "Local agent", answering: false },
      { label: "x".repeat(60) + "…", answering: false },
      { label: "an agent", answering: false },
    ];
    expect(held().named).toEqual(named);
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    restartedPage("memory");
    notePageRestart();
    expect(notes("a1")).toEqual([[restartNote("memory", { named, more: 0 })]]);
  });

  it("a record that cannot be written is taken away, so that an old one never names the wrong conversations", () => {
    sessionStorage.setItem(HELD_CHATS_KEY, record([{ label: "Gone agent", answering: true }]));
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    recording()();
    expect(sessionStorage.getItem(HELD_CHATS_KEY)).toBeNull();
    vi.restoreAllMocks();
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    restartedPage("crashed");
    notePageRestart();
    expect(notes("a1")).toEqual([[`${PAGE_CRASHED} ${UNKNOWN_LOSS}`]]);
  });

  it("with the shell's mark: the local agent's chat names what was lost, and the mark goes from the address", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    sessionStorage.setItem(HELD_CHATS_KEY, record([{ label: "Remote worker", answering: false }]));
    window.history.replaceState(null, "", "/index.html?restarted=memory");
    notePageRestart();
    expect(notes("a1")).toEqual([[`${PAGE_OUT_OF_MEMORY} Lost with it: the conversation with Remote worker.`]]);
    expect(window.location.href).toMatch(/\/index\.html$/);
    notePageRestart();
    expect(notes("a1")).toHaveLength(1);
  });

  it.each([
    ["not an object", "[]"],
    ["an entry of another shape", '{"named": [{"label": 3, "answering": true}], "more": 0}'],
    ["a count that is no count", '{"named": [], "more": -1}'],
    ["a count far too large", '{"named": [], "more": 1e300}'],
    ["more names than a record holds", record(Array.from({ length: 11 }, () => ({ label: "a", answering: false })))],
    ["larger than a record can be (4 MB)", record([{ label: "x".repeat(4 * 1024 * 1024), answering: false }])],
    ["not JSON", "[{"],
  ])("a record that is %s says the loss in general", (_name, text) => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    sessionStorage.setItem(HELD_CHATS_KEY, text);
    window.history.replaceState(null, "", "/?restarted=crashed");
    notePageRestart();
    expect(notes("a1")).toEqual([[`${PAGE_CRASHED} ${UNKNOWN_LOSS}`]]);
  });

  it("without the mark, nothing is said", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    sessionStorage.setItem(HELD_CHATS_KEY, record([{ label: "Local agent", answering: true }]));
    notePageRestart();
    expect(getRuntime("a1").messages).toEqual([]);
  });
});
