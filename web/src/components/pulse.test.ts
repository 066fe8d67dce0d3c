import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A stand-in for the platform's intersection observer: the test says what is in view.
class FakeObserver {
  static last: FakeObserver | null = null;
  readonly watched = new Set<Element>();
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeObserver.last = this;
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  report(element: Element, inView: boolean) {
    const entry = { target: element, isIntersecting: inView } as IntersectionObserverEntry;
    this.callback([entry], this as unknown as IntersectionObserver);
  }
}

async function freshModule() {
  vi.resetModules();
  return import("./pulse");
}

/** The strength the pulse shows an element at: 1, or 0.5 on its half step (opacity, or background alpha). */
const level = (e: HTMLElement) => {
  if (e.style.opacity === "" && e.style.backgroundColor === "") return "1";
  if (e.style.opacity === "0.7" && e.style.backgroundColor === "") return "0.5";
  const half = /^color-mix\(in srgb, rgb\(0, 128, 0\)( 50%)?, transparent\)$/;
  return e.style.opacity === "" && half.test(e.style.backgroundColor)
    ? "0.5"
    : `${e.style.opacity}|${e.style.backgroundColor}`;
};

function element(pulsing: boolean, solid = false): HTMLElement {
  const e = document.createElement("span");
  if (pulsing) e.classList.add("animate-pulse");
  if (solid) e.classList.add("solid");
  document.body.appendChild(e);
  return e;
}

let visibility: DocumentVisibilityState = "visible";
beforeEach(() => {
  vi.useFakeTimers();
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("pulsing", () => {
  it("steps every pulsing element in view together, at half opacity every other second", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    vi.setSystemTime(10_000);
    const { pulsing, PULSE_STEP_MS } = await freshModule();
    const style = document.createElement("style");
    style.textContent = ".solid { background-color: rgb(0, 128, 0); }";
    document.body.appendChild(style); // a solid element: its background is halved instead
    const [a, b, still] = [element(true), element(true, true), element(false)];
    [a, b, still].forEach(pulsing);
    const observer = FakeObserver.last!;
    observer.report(a, true);
    observer.report(still, true);
    expect(level(a)).toBe("1");
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(level(a)).toBe("0.5");
    vi.advanceTimersByTime(PULSE_STEP_MS / 2);
    observer.report(b, true);
    expect(level(b)).toBe("0.5"); // joins in step
    expect([a.style.backgroundColor, b.style.opacity]).toEqual(["", ""]);
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      vi.advanceTimersByTime(PULSE_STEP_MS);
      seen.push(`${level(a)}/${level(b)}`);
    }
    expect(seen).toEqual(["1/1", "0.5/0.5", "1/1", "0.5/0.5"]);
    expect(level(still)).toBe("1");
    expect(vi.getTimerCount()).toBe(1);
  });

  it("lets an element lag by its delay", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    vi.setSystemTime(10_000);
    const { pulsing } = await freshModule();
    const dots = [0, 150, 300].map((delay) => {
      const dot = element(true);
      dot.dataset.pulseDelay = String(delay);
      pulsing(dot);
      FakeObserver.last!.report(dot, true);
      return dot;
    });
    const at = (ms: number) => {
      vi.advanceTimersByTime(10_000 + ms - Date.now());
      return dots.map(level).join(" ");
    };
    expect(dots.map(level).join(" ")).toBe("1 0.5 0.5"); // a later dot is still in its last half
    expect(at(150)).toBe("1 1 0.5");
    expect(at(300)).toBe("1 1 1");
    expect(at(1000)).toBe("0.5 1 1");
    expect(at(1150)).toBe("0.5 0.5 1");
  });

  it("stops pulsing an element that loses the class, leaves the view or the page", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    vi.setSystemTime(10_000);
    const { pulsing, PULSE_STEP_MS } = await freshModule();
    const [a, b] = [element(true), element(true)];
    const cleanup = pulsing(a)!;
    pulsing(b);
    FakeObserver.last!.report(a, true);
    FakeObserver.last!.report(b, true);
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(level(a)).toBe("0.5");
    a.classList.remove("animate-pulse");
    await Promise.resolve(); // the class watcher's turn
    expect(level(a)).toBe("1"); // at once, not at the next step
    vi.advanceTimersByTime(PULSE_STEP_MS);
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(level(a)).toBe("1");

    expect(level(b)).toBe("0.5");
    FakeObserver.last!.report(b, false);
    expect(level(b)).toBe("1");
    cleanup();
    expect(FakeObserver.last!.watched.has(a)).toBe(false);
    expect(vi.getTimerCount()).toBe(0); // nothing in view: the clock stands still
  });

  it("stands still while the window is hidden", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    vi.setSystemTime(10_000);
    const { pulsing, PULSE_STEP_MS } = await freshModule();
    const a = element(true);
    pulsing(a);
    FakeObserver.last!.report(a, true);
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(vi.getTimerCount()).toBe(0);
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(level(a)).toBe("0.5");
  });

  it("does nothing where the platform has no intersection observer", async () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const { pulsing } = await freshModule();
    const a = element(true);
    expect(pulsing(a)).toBeUndefined();
    expect(pulsing(null)).toBeUndefined();
    expect(level(a)).toBe("1");
  });
});
