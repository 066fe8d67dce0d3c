// Pulsing elements (the class `animate-pulse`: a running agent's dot, the context bar and the composer's
// dots during a run, the caret, ...) are stepped from here instead of by a CSS animation, which the web
// view services at every frame, repainting (and, without a GPU, recomposing on the CPU) all the while.
// One clock steps the opacity of every pulsing element in view together: full for a second, halved for
// the next (the 2-s pulse, at half opacity at half time). Without a GPU a repaint of the window costs some
// milliseconds of CPU wherever it changed, so one a second for all pulses together, and none while the
// window is hidden or no pulsing element is in view. A pulsing element takes `ref={pulsing}`.

export const PULSE_STEPS = [1, 0.5];
export const PULSE_STEP_MS = 1000;

const inView = new Set<HTMLElement>();
let observer: IntersectionObserver | null = null;
let timer: ReturnType<typeof setInterval> | null = null;
let step = 0;

function show(element: HTMLElement): void {
  const opacity = element.classList.contains("animate-pulse") ? String(PULSE_STEPS[step]) : "";
  if (element.style.opacity !== opacity) element.style.opacity = opacity;
}

function tick(): void {
  step = (step + 1) % PULSE_STEPS.length;
  inView.forEach(show);
}

function runClock(): void {
  const wanted = inView.size > 0 && document.visibilityState !== "hidden";
  if (wanted && timer === null) timer = setInterval(tick, PULSE_STEP_MS);
  if (!wanted && timer !== null) {
    clearInterval(timer);
    timer = null;
  }
}

function leaveView(element: HTMLElement): void {
  inView.delete(element);
  element.style.opacity = "";
}

function sharedObserver(): IntersectionObserver | null {
  if (typeof IntersectionObserver === "undefined") return null;
  if (observer === null) {
    observer = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        const element = entry.target as HTMLElement;
        if (entry.isIntersecting) {
          inView.add(element);
          show(element);
        } else leaveView(element);
      }
      runClock();
    });
    document.addEventListener("visibilitychange", runClock);
  }
  return observer;
}

/** Ref callback for an element that pulses while it has the class `animate-pulse`. */
export function pulsing(element: HTMLElement | null): (() => void) | undefined {
  const watcher = sharedObserver();
  if (element === null || watcher === null) return undefined;
  watcher.observe(element);
  return () => {
    watcher.unobserve(element);
    leaveView(element);
    runClock();
  };
}
