import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { agentsApi } from "../api/agents";
import type { Agent } from "../api/types";
import { LOCAL_AGENT_ID_KEY } from "../settings/keys";
import { useAgentsStore } from "./agentsStore";

vi.mock("../api/agents", () => ({
  agentsApi: { list: vi.fn(), create: vi.fn(), remove: vi.fn(), run: vi.fn(), stop: vi.fn() },
}));
const api = vi.mocked(agentsApi);

const agent = (id: string, type: "local" | "remote" = "local", extra: Partial<Agent> = {}): Agent => ({
  id,
  type,
  label: id,
  running: false,
  task_count: 0,
  role_name: null,
  ...extra,
});
const state = () => useAgentsStore.getState();
const storedId = () => localStorage.getItem(LOCAL_AGENT_ID_KEY);

beforeEach(() => {
  vi.resetAllMocks();
  localStorage.clear();
  useAgentsStore.setState({ agents: [], loading: false, error: null });
  vi.stubGlobal("__ZUDODURE__", { invoke: vi.fn() });
});
afterEach(() => vi.unstubAllGlobals());

describe("list operations", () => {
  it("fetch replaces the list and clears the error; a failure keeps the list", async () => {
    useAgentsStore.setState({ agents: [agent("old")], error: "earlier" });
    let release!: (a: Agent[]) => void;
    api.list.mockReturnValueOnce(new Promise((r) => (release = r)));
    const pending = state().fetch();
    expect(state()).toMatchObject({ loading: true, error: null });
    release([agent("x"), agent("y", "remote")]);
    await pending;
    expect(state()).toMatchObject({ loading: false, agents: [agent("x"), agent("y", "remote")] });

    api.list.mockRejectedValueOnce(new Error("gateway unreachable"));
    await state().fetch();
    expect(state()).toMatchObject({ loading: false, error: "gateway unreachable" });
    expect(state().agents.map((a) => a.id)).toEqual(["x", "y"]);

    api.list.mockRejectedValueOnce("plain text");
    await state().fetch();
    expect(state().error).toBe("plain text");
  });

  it("create appends; runRemote and stopRemote replace the entry; failures change nothing", async () => {
    useAgentsStore.setState({ agents: [agent("r", "remote"), agent("l")] });
    api.create.mockResolvedValueOnce(agent("n", "remote"));
    await expect(state().create("remote", "n", "role-1")).resolves.toEqual(agent("n", "remote"));
    expect(api.create).toHaveBeenCalledWith("remote", "n", "role-1");
    api.run.mockResolvedValueOnce(agent("r", "remote", { running: true }));
    await state().runRemote("r");
    expect(state().agents.map((a) => [a.id, a.running])).toEqual([
      ["r", true],
      ["l", false],
      ["n", false],
    ]);
    api.stop.mockResolvedValueOnce(agent("r", "remote", { running: false }));
    await state().stopRemote("r");
    expect(state().agents[0].running).toBe(false);

    const before = state().agents;
    api.create.mockRejectedValueOnce(new Error("quota"));
    await expect(state().create("local", "x")).rejects.toThrow("quota");
    api.run.mockRejectedValueOnce(new Error("nope"));
    await expect(state().runRemote("r")).rejects.toThrow("nope");
    expect(state().agents).toBe(before);
  });

  it("an answer that arrives after a newer request is dropped, its failure too", async () => {
    const answers: ((a: Agent[] | Error) => void)[] = [];
    api.list.mockImplementation(
      () => new Promise((ok, fail) => answers.push((a) => (a instanceof Error ? fail(a) : ok(a)))),
    );
    const older = state().fetch();
    const newer = state().fetch();
    answers[1]([agent("new")]);
    await newer;
    answers[0]([agent("old")]);
    await older;
    expect(state()).toMatchObject({ agents: [agent("new")], loading: false, error: null });

    const slowFailure = state().fetch();
    const fresh = state().fetch();
    answers[3]([agent("fresh")]);
    await fresh;
    answers[2](new Error("late failure"));
    await slowFailure;
    expect(state()).toMatchObject({ agents: [agent("fresh")], loading: false, error: null });
  });

  it.each([
    ["the main local agent clears the stored id", "main", null],
    ["another agent leaves it", "remote-1", "main"],
  ])("removing %s", async (_name, id, after) => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "main");
    useAgentsStore.setState({ agents: [agent("main"), agent("remote-1", "remote")] });
    api.remove.mockResolvedValueOnce();
    await state().remove(id);
    expect(storedId()).toBe(after);
    expect(state().agents.map((a) => a.id)).not.toContain(id);
  });

  it("a failed removal changes nothing locally", async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "main");
    useAgentsStore.setState({ agents: [agent("main")] });
    api.remove.mockRejectedValueOnce(new Error("denied"));
    await expect(state().remove("main")).rejects.toThrow("denied");
    expect(storedId()).toBe("main");
    expect(state().agents).toHaveLength(1);
  });
});

describe("changes made while a list is on its way", () => {
  const ids = () => state().agents.map((a) => [a.id, a.running]);

  it.each<[string, () => Promise<unknown>, (string | boolean)[][]]>([
    [
      "a remote agent started",
      async () => {
        api.run.mockResolvedValueOnce(agent("r", "remote", { running: true }));
        await state().runRemote("r");
      },
      [
        ["r", true],
        ["l", false],
      ],
    ],
    [
      "an agent added",
      async () => {
        api.create.mockResolvedValueOnce(agent("n", "remote"));
        await state().create("remote", "n");
      },
      [
        ["r", false],
        ["l", false],
        ["n", false],
      ],
    ],
    [
      "an agent deleted",
      async () => {
        api.remove.mockResolvedValueOnce();
        await state().remove("l");
      },
      [["r", false]],
    ],
  ])("%s stays so when the older list lands", async (_name, change, expected) => {
    useAgentsStore.setState({ agents: [agent("r", "remote"), agent("l")] });
    let release!: (a: Agent[]) => void;
    api.list.mockReturnValueOnce(new Promise((r) => (release = r)));
    const loading = state().fetch();
    await change();
    release([agent("r", "remote"), agent("l")]);
    await loading;
    expect(ids()).toEqual(expected);
  });

  it("a list asked for after the change is taken as the service sends it", async () => {
    useAgentsStore.setState({ agents: [agent("r", "remote")] });
    api.run.mockResolvedValueOnce(agent("r", "remote", { running: true }));
    await state().runRemote("r");
    api.list.mockResolvedValueOnce([agent("r", "remote", { running: false })]);
    await state().fetch();
    expect(ids()).toEqual([["r", false]]);
  });
});

describe("Delete of an agent with data on this device", () => {
  it("keeps it listed while its data cannot be removed, also in a fresh list; a later Delete finishes it", async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "l");
    useAgentsStore.setState({ agents: [agent("l"), agent("r", "remote")] });
    api.remove.mockResolvedValueOnce();
    const cleanUp = vi
      .fn<() => Promise<void>>()
      .mockRejectedValueOnce(new Error("failed to remove agent data: Permission denied"))
      .mockResolvedValueOnce();
    await expect(state().remove("l", cleanUp)).rejects.toThrow("failed to remove agent data: Permission denied");
    expect(state().agents.map((a) => a.id)).toEqual(["l", "r"]);
    expect(storedId()).toBe("l");

    api.list.mockResolvedValueOnce([agent("r", "remote")]);
    await state().fetch();
    expect(state().agents.map((a) => a.id)).toEqual(["r", "l"]);
    // The cloud has forgotten it: it is never taken as this device's local agent again.
    api.list.mockResolvedValueOnce([agent("r", "remote")]);
    api.create.mockResolvedValueOnce(agent("fresh"));
    await state().ensureLocalAgent();
    expect(storedId()).toBe("fresh");

    await state().remove("l", cleanUp);
    expect(api.remove).toHaveBeenCalledTimes(1);
    expect(cleanUp).toHaveBeenCalledTimes(2);
    expect(state().agents.map((a) => a.id)).toEqual(["r", "fresh"]);
  });
});

describe("ensureLocalAgent", () => {
  it.each([
    ["keeps a stored id the service lists", "b", [agent("a"), agent("b")], "b"],
    ["takes the first local agent without a stored id", null, [agent("r", "remote"), agent("l1"), agent("l2")], "l1"],
    ["takes the first local agent when the stored one is gone", "gone", [agent("l1")], "l1"],
    ["never matches by label", null, [agent("r", "remote", { label: "Local agent" }), agent("l9")], "l9"],
  ])("%s", async (_name, stored, listed, expected) => {
    if (stored !== null) localStorage.setItem(LOCAL_AGENT_ID_KEY, stored);
    api.list.mockResolvedValueOnce(listed);
    await state().ensureLocalAgent();
    expect(storedId()).toBe(expected);
    expect(api.create).not.toHaveBeenCalled();
  });

  it('creates one "Local agent" when there is none', async () => {
    localStorage.setItem(LOCAL_AGENT_ID_KEY, "gone");
    api.list.mockResolvedValueOnce([agent("r", "remote")]);
    api.create.mockResolvedValueOnce(agent("new"));
    await state().ensureLocalAgent();
    expect(api.create).toHaveBeenCalledWith("local", "Local agent", undefined);
    expect(storedId()).toBe("new");
    expect(state().agents.map((a) => a.id)).toEqual(["r", "new"]);
  });

  it("a failed creation lands in error and stores nothing", async () => {
    api.list.mockResolvedValueOnce([]);
    api.create.mockRejectedValueOnce(new Error("limit reached"));
    await expect(state().ensureLocalAgent()).resolves.toEqual([]);
    expect(state().error).toBe("limit reached");
    expect(storedId()).toBeNull();
  });

  it.each([
    ["with a stored id", "mine"],
    ["without one", null],
  ])("a failed list creates nothing and keeps the id (%s)", async (_name, stored) => {
    if (stored !== null) localStorage.setItem(LOCAL_AGENT_ID_KEY, stored);
    api.list.mockRejectedValueOnce(new Error("offline"));
    await state().ensureLocalAgent();
    expect(api.create).not.toHaveBeenCalled();
    expect(storedId()).toBe(stored);
    expect(state().error).toBe("offline");
  });

  it("runs once for calls made together, and again afterwards", async () => {
    let release!: (a: Agent[]) => void;
    api.list.mockReturnValueOnce(new Promise((r) => (release = r)));
    api.create.mockResolvedValue(agent("new"));
    const first = state().ensureLocalAgent();
    const second = state().ensureLocalAgent();
    release([]);
    await Promise.all([first, second]);
    expect(api.list).toHaveBeenCalledTimes(1);
    expect(api.create).toHaveBeenCalledTimes(1);

    api.list.mockResolvedValueOnce([agent("new")]);
    await state().ensureLocalAgent();
    expect(api.list).toHaveBeenCalledTimes(2);
    expect(api.create).toHaveBeenCalledTimes(1);
  });

  it("decides from its own answer while a newer list request is still out", async () => {
    const answers: ((a: Agent[]) => void)[] = [];
    api.list.mockImplementation(() => new Promise((ok) => answers.push(ok)));
    const ensuring = state().ensureLocalAgent();
    const newer = state().fetch();
    answers[0]([agent("l1")]);
    await ensuring;
    expect(storedId()).toBe("l1");
    expect(api.create).not.toHaveBeenCalled();
    answers[1]([agent("l1")]);
    await newer;
  });

  it("does nothing outside the desktop shell", async () => {
    vi.unstubAllGlobals();
    await state().ensureLocalAgent();
    expect(api.list).not.toHaveBeenCalled();
    expect(api.create).not.toHaveBeenCalled();
  });
});
