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

function element(pulsing: boolean): HTMLElement {
  const e = document.createElement("span");
  if (pulsing) e.classList.add("animate-pulse");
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

const opacities = (e: HTMLElement, steps: number, stepMs: number) =>
  Array.from({ length: steps }, () => {
    vi.advanceTimersByTime(stepMs);
    return e.style.opacity;
  });

describe("pulsing", () => {
  it("steps every pulsing element in view together, at half opacity every other second", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const { pulsing, PULSE_STEP_MS } = await freshModule();
    const [a, b, still] = [element(true), element(true), element(false)];
    [a, b, still].forEach(pulsing);
    const observer = FakeObserver.last!;
    observer.report(a, true);
    observer.report(still, true);
    expect(a.style.opacity).toBe("1");
    vi.advanceTimersByTime(PULSE_STEP_MS);
    observer.report(b, true);
    expect(b.style.opacity).toBe(a.style.opacity); // joins in step
    expect(opacities(a, 4, PULSE_STEP_MS)).toEqual(["1", "0.5", "1", "0.5"]);
    expect(b.style.opacity).toBe("0.5");
    expect(still.style.opacity).toBe("");
    expect(vi.getTimerCount()).toBe(1);
  });

  it("stops pulsing an element that loses the class, leaves the view or the page", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const { pulsing, PULSE_STEP_MS } = await freshModule();
    const [a, b] = [element(true), element(true)];
    const cleanup = pulsing(a)!;
    pulsing(b);
    FakeObserver.last!.report(a, true);
    FakeObserver.last!.report(b, true);
    vi.advanceTimersByTime(PULSE_STEP_MS);
    a.classList.remove("animate-pulse");
    vi.advanceTimersByTime(PULSE_STEP_MS);
    expect(a.style.opacity).toBe("");

    FakeObserver.last!.report(b, false);
    expect(b.style.opacity).toBe("");
    cleanup();
    expect(FakeObserver.last!.watched.has(a)).toBe(false);
    expect(vi.getTimerCount()).toBe(0); // nothing in view: the clock stands still
  });

  it("stands still while the window is hidden", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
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
    expect(a.style.opacity).not.toBe("1");
  });

  it("does nothing where the platform has no intersection observer", async () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const { pulsing } = await freshModule();
    const a = element(true);
    expect(pulsing(a)).toBeUndefined();
    expect(pulsing(null)).toBeUndefined();
    expect(a.style.opacity).toBe("");
  });
});
