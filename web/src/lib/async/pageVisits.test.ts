import { afterEach, describe, expect, it, vi } from "vitest";
import { loadInto, pageVisits, type AnswerRule, type Ticket } from "./pageVisits";

// A script of what happens to a page: requests begun ("ask x"), answers arriving ("answer x": shown when
// its ticket still holds), the page left and shown again, a kind dropped. The answers shown are the rule.
type Step = `ask ${string}` | `answer ${string}` | "stop" | "start" | "drop";

function play(rule: AnswerRule, steps: Step[]): string[] {
  const visits = pageVisits();
  visits.start();
  const tickets = new Map<string, Ticket>();
  const shown: string[] = [];
  for (const step of steps) {
    const [verb, name = ""] = step.split(" ");
    if (verb === "ask") tickets.set(name, visits.request("list", rule));
    else if (verb === "answer") {
      const ticket = tickets.get(name)!;
      if (ticket()) {
        ticket.shown();
        shown.push(name);
      }
    } else if (verb === "stop") visits.stop();
    else if (verb === "start") visits.start();
    else visits.drop("list");
  }
  return shown;
}

describe("which answers a page shows", () => {
  it.each<[AnswerRule, Step[], string[]]>([
    ["newest", ["ask a", "answer a"], ["a"]],
    ["newest", ["ask a", "ask b", "answer a", "answer b"], ["b"]],
    ["newest", ["ask a", "ask b", "answer b", "answer a"], ["b"]],
    ["fresher", ["ask a", "ask b", "answer a", "answer b"], ["a", "b"]],
    ["fresher", ["ask a", "ask b", "answer b", "answer a"], ["b"]],
    ["fresher", ["ask a", "answer a", "answer a"], ["a"]],
    ["newest", ["ask a", "stop", "answer a"], []],
    ["fresher", ["ask a", "stop", "answer a"], []],
    ["newest", ["ask a", "stop", "start", "ask b", "answer a", "answer b"], ["b"]],
    ["fresher", ["ask a", "stop", "start", "ask b", "answer a", "answer b"], ["b"]],
    ["newest", ["stop", "ask a", "answer a"], []],
    ["newest", ["ask a", "drop", "answer a"], []],
    ["fresher", ["ask a", "ask b", "drop", "answer b", "answer a"], []],
    ["fresher", ["ask a", "drop", "ask b", "answer a", "answer b"], ["b"]],
  ])("%s: %j shows %j", (rule, steps, shown) => {
    expect(play(rule, steps)).toEqual(shown);
  });

  it("keeps kinds apart: a newer request of one kind leaves another kind's answer current", () => {
    const visits = pageVisits();
    visits.start();
    const list = visits.request("list");
    visits.request("detail");
    expect(list()).toBe(true);
  });
});

describe("a visit's timers and clean-ups", () => {
  afterEach(() => vi.useRealTimers());

  it("ticks while the visit lasts and not after its stop", () => {
    vi.useFakeTimers();
    const visits = pageVisits();
    const stop = visits.start();
    const tick = vi.fn();
    visits.every(1000, tick);
    vi.advanceTimersByTime(2500);
    expect(tick).toHaveBeenCalledTimes(2);
    stop();
    vi.advanceTimersByTime(5000);
    expect(tick).toHaveBeenCalledTimes(2);
  });

  it("ends a timer early on its own stop, and starts none between visits", () => {
    vi.useFakeTimers();
    const visits = pageVisits();
    visits.start();
    const early = vi.fn();
    visits.every(1000, early)();
    visits.stop();
    const idle = vi.fn();
    visits.every(1000, idle);
    vi.advanceTimersByTime(3000);
    expect(early).not.toHaveBeenCalled();
    expect(idle).not.toHaveBeenCalled();
  });

  it("runs each clean-up once when the visit ends, also when a new visit ends it", () => {
    const visits = pageVisits();
    visits.start();
    const cleanup = vi.fn();
    visits.onStop(cleanup);
    visits.start();
    visits.stop();
    expect(cleanup).toHaveBeenCalledTimes(1);
  });
});

describe("loadInto", () => {
  interface State {
    items: string[];
    loading: boolean;
    error: string | null;
  }
  const flags = { loading: "loading", error: "error" } as const;

  function fixture() {
    let state: State = { items: ["old"], loading: false, error: "before" };
    const set = (fields: Partial<State>) => (state = { ...state, ...fields });
    return { set, state: () => state };
  }

  it("shows loading without the last error while it runs, then the answer", async () => {
    const page = fixture();
    let answer!: (items: string[]) => void;
    const done = loadInto(
      page.set,
      () => true,
      flags,
      () => new Promise<Partial<State>>((r) => (answer = (items) => r({ items }))),
    );
    expect(page.state()).toEqual({ items: ["old"], loading: true, error: null });
    answer(["new"]);
    await done;
    expect(page.state()).toEqual({ items: ["new"], loading: false, error: null });
  });

  it("keeps what was shown under the failure's text, the fallback for a failure without one", async () => {
    const page = fixture();
    await loadInto(
      page.set,
      () => true,
      flags,
      () => Promise.reject(new Error("down")),
    );
    expect(page.state()).toEqual({ items: ["old"], loading: false, error: "down" });
    await loadInto(
      page.set,
      () => true,
      flags,
      () => Promise.reject(null),
      "Could not load",
    );
    expect(page.state().error).toBe("Could not load");
  });

  it("marks the state loaded by a successful answer only, and keeps it so under a later failure", async () => {
    let state = { items: [] as string[], loading: false, error: null as string | null, loaded: false };
    const set = (fields: Partial<typeof state>) => (state = { ...state, ...fields });
    const withLoaded = { ...flags, loaded: "loaded" } as const;
    await loadInto(
      set,
      () => true,
      withLoaded,
      () => Promise.reject(new Error("down")),
    );
    expect(state).toEqual({ items: [], loading: false, error: "down", loaded: false });
    await loadInto(
      set,
      () => true,
      withLoaded,
      async () => ({ items: ["a"] }),
    );
    expect(state).toEqual({ items: ["a"], loading: false, error: null, loaded: true });
    await loadInto(
      set,
      () => true,
      withLoaded,
      () => Promise.reject(new Error("down again")),
    );
    expect(state).toEqual({ items: ["a"], loading: false, error: "down again", loaded: true });
    await loadInto(
      set,
      () => false,
      withLoaded,
      async () => ({ items: ["stale"] }),
    );
    expect(state.items).toEqual(["a"]);
  });

  it("writes nothing once its answer is no longer current, the loading flag included", async () => {
    const page = fixture();
    await loadInto(
      page.set,
      () => false,
      flags,
      async () => ({ items: ["stale"] }),
    );
    await loadInto(
      page.set,
      () => false,
      flags,
      () => Promise.reject(new Error("stale")),
    );
    expect(page.state()).toEqual({ items: ["old"], loading: true, error: null });
  });
});
