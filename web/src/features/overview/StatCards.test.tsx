import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { AgentRuntime } from "../../lib/agents/runtimeTypes";
import { LOCAL_AGENT_ID_KEY } from "../../lib/settings/keys";
import { StatCards } from "./StatCards";
import { chatSeed } from "../../lib/agents/runtime.testkit";

const LOCAL = "local-1";

function setLocalRuntime(patch: Partial<AgentRuntime>, agentId = LOCAL) {
  chatSeed.set(agentId);
  useAgentRuntimeStore.setState((s) => ({
    runtimes: { ...s.runtimes, [agentId]: { ...s.runtimes[agentId], ...patch } },
  }));
}

/** Each card as [label, value, sub-line], and its edge class. */
function cards() {
  return screen.getAllByTestId("stat-card").map((card) => {
    const [label, value, sub] = [...card.children].map((c) => c.textContent);
    const edge = [...card.classList].find((c) => c.startsWith("border-l-") && c !== "border-l-2");
    return { label, value, sub, edge, pulsing: card.children[1].classList.contains("animate-pulse") };
  });
}

beforeEach(() => {
  localStorage.clear();
  useAgentRuntimeStore.setState({ runtimes: {} });
});

describe("stat cards of the local agent", () => {
  it.each([
    ["no stored local agent", null],
    ["a stored agent without a runtime", LOCAL],
  ])("show the defaults with %s", (_, stored) => {
    if (stored !== null) localStorage.setItem(LOCAL_AGENT_ID_KEY, stored);
    setLocalRuntime({ status: "connected" }, "someone-else");
    render(<StatCards />);
    expect(cards()).toEqual([
      { label: "Agent Status", value: "Disconnected", sub: "Idle", edge: "border-l-line-hover", pulsing: false },
      { label: "Context Used", value: "0", sub: "of 128,000 tokens", edge: "border-l-accent", pulsing: false },
      { label: "Prompt Tokens", value: "0", sub: "last run", edge: "border-l-cat-purple", pulsing: false },
      { label: "Completion Tokens", value: "0", sub: "last run", edge: "border-l-warn", pulsing: false },
    ]);
  });

  it("show a connected, idle agent's usage with the locale's digit grouping", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, LOCAL);
    setLocalRuntime({
      status: "connected",
      tokenUsage: { promptTokens: 12345, completionTokens: 678, totalTokens: 13023, contextWindow: 200000 },
    });
    render(<StatCards />);
    expect(cards().map(({ value, sub, edge }) => [value, sub, edge])).toEqual([
      ["Connected", "Idle", "border-l-success"],
      ["13,023", "of 200,000 tokens", "border-l-accent"],
      ["12,345", "last run", "border-l-cat-purple"],
      ["678", "last run", "border-l-warn"],
    ]);
  });

  it("during a run pulse the status, name the run and hide the counts but not the window", () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, LOCAL);
    setLocalRuntime({
      status: "connected",
      activeRunId: "run-0123456789abcdef",
      tokenUsage: { promptTokens: 5, completionTokens: 6, totalTokens: 11, contextWindow: 128000 },
    });
    render(<StatCards />);
    expect(cards()).toEqual([
      { label: "Agent Status", value: "Connected", sub: "Run: run-0123…", edge: "border-l-accent", pulsing: true },
      { label: "Context Used", value: "…", sub: "of 128,000 tokens", edge: "border-l-accent", pulsing: false },
      { label: "Prompt Tokens", value: "…", sub: "last run", edge: "border-l-cat-purple", pulsing: false },
      { label: "Completion Tokens", value: "…", sub: "last run", edge: "border-l-warn", pulsing: false },
    ]);
  });

  it("follow a local agent whose id is stored after the first drawing", () => {
    render(<StatCards />);
    expect(cards()[0].value).toBe("Disconnected");
    localStorage.setItem(LOCAL_AGENT_ID_KEY, LOCAL);
    act(() => setLocalRuntime({ status: "connected" }));
    expect(cards()[0].value).toBe("Connected");
  });

  it.each([
    ["connecting", "Connecting"],
    ["error", "Error"],
  ] as const)("write %s with a capital and a neutral edge", (status, word) => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, LOCAL);
    setLocalRuntime({ status });
    render(<StatCards />);
    expect(cards()[0]).toMatchObject({ value: word, edge: "border-l-line-hover" });
  });
});
