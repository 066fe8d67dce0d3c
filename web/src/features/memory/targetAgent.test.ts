import { describe, expect, it } from "vitest";
import type { Agent } from "../../lib/api/types";
import { targetAgent } from "./targetAgent";

const agent = (id: string, running = false): Agent => ({
  id,
  type: "remote",
  label: id,
  running,
  task_count: 0,
  role_name: null,
});
const AGENTS = [agent("first"), agent("local"), agent("running", true), agent("shown")];

describe("the agent a stored conversation opens in", () => {
  it.each<[string, readonly Agent[], string | undefined, string | null, string | undefined]>([
    ["the agent of the shown tab", AGENTS, "shown", "local", "shown"],
    ["else this device's local agent", AGENTS, undefined, "local", "local"],
    ["else when the shown tab is no listed agent", AGENTS, "gone", "local", "local"],
    ["else the first running agent", AGENTS, undefined, null, "running"],
    ["else the first agent", [agent("a"), agent("b")], undefined, "gone", "a"],
    ["none without agents", [], "shown", "local", undefined],
  ])("%s", (_, agents, shownTabId, localId, expected) => {
    expect(targetAgent(agents, shownTabId, localId)?.id).toBe(expected);
  });
});
