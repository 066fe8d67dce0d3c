import { afterEach, beforeEach, describe, expect, it } from "vitest";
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

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  useAgentRuntimeStore.setState({ runtimes: {} });
  usePanelStore.setState({ panelOpen: true, activeTab: MAIN_TAB, agentTabs: [] });
});
afterEach(() => window.history.replaceState(null, "", "/"));

describe("the note of a page loaded again", () => {
  it.each([
    ["crashed", null, `${PAGE_CRASHED} ${UNKNOWN_LOSS}`],
    ["memory", [], `${PAGE_OUT_OF_MEMORY} ${NOTHING_LOST}`],
    [
      "crashed",
      [
        { label: "Local agent", answering: true },
        { label: "Remote worker", answering: false },
      ],
      `${PAGE_CRASHED} Lost with it: the conversation with Local agent, and the answer it was writing; ` +
        "the conversation with Remote worker.",
    ],
  ])("%s, having held %j", (mark, lost, note) => {
    expect(restartNote(mark, lost)).toBe(note);
  });
});

describe("what the page holds, and what a page loaded again says of it", () => {
  it("records whose chats hold messages and whether an answer is coming, as they change", () => {
    // A tab's label is all the record takes of it.
    usePanelStore.setState({ agentTabs: [{ id: "a1", label: "Local agent" } as Agent] });
    const stop = recordHeldChats();
    expect(held()).toEqual([]);
    chatSeed.addUserMessage("a1", "m1", "hi");
    expect(held()).toEqual([{ label: "Local agent", answering: false }]);
    chatSeed.set("a1", { activeRunId: "r1" });
    chatSeed.addUserMessage("a2", "m2", "other");
    expect(held()).toEqual([
      { label: "Local agent", answering: true },
      { label: "a2", answering: false },
    ]);
    stop();
    useAgentRuntimeStore.setState({ runtimes: {} });
    expect(held()).toHaveLength(2);
  });

  it("with the shell's mark: the local agent's chat names what was lost, and the mark goes from the address", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    sessionStorage.setItem(HELD_CHATS_KEY, JSON.stringify([{ label: "Remote worker", answering: false }]));
    window.history.replaceState(null, "", "/index.html?restarted=memory");
    notePageRestart();
    expect(notes("a1")).toEqual([[`${PAGE_OUT_OF_MEMORY} Lost with it: the conversation with Remote worker.`]]);
    expect(window.location.href).toMatch(/\/index\.html$/);
    notePageRestart();
    expect(notes("a1")).toHaveLength(1);
  });

  it.each([
    ["not an array", "{}"],
    ["an entry of another shape", '[{"label": 3, "answering": true}]'],
    ["not JSON", "[{"],
  ])("a record that is %s says the loss in general", (_name, record) => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    sessionStorage.setItem(HELD_CHATS_KEY, record);
    window.history.replaceState(null, "", "/?restarted=crashed");
    notePageRestart();
    expect(notes("a1")).toEqual([[`${PAGE_CRASHED} ${UNKNOWN_LOSS}`]]);
  });

  it("without the mark, nothing is said", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "a1");
    sessionStorage.setItem(HELD_CHATS_KEY, JSON.stringify([{ label: "Local agent", answering: true }]));
    notePageRestart();
    expect(getRuntime("a1").messages).toEqual([]);
  });
});
