// Pulsing elements (the class `animate-pulse`: a running agent's dot, the context bar and the composer's
// dots during a run, the caret, ...) are stepped from here instead of by a CSS animation, which the web
// view services at every frame, repainting (and, without a GPU, recomposing on the CPU) all the while.
// One clock sets their opacity: full for a second, halved for the next (the 2-s pulse, at half opacity at
// half time). The phase comes from the time, so every pulse in view changes at once, one repaint for all;
// an element may lag by `data-pulse-delay` milliseconds. Nothing runs while the window is hidden or no
// pulsing element is in view. A pulsing element takes `ref={pulsing}`.

export const PULSE_STEPS = [1, 0.5];
export const PULSE_STEP_MS = 1000;

const inView = new Set<HTMLElement>();
let observer: IntersectionObserver | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;

const delayOf = (element: HTMLElement) => Number(element.dataset.pulseDelay ?? 0) || 0;

function show(element: HTMLElement, now: number): void {
  let opacity = "";
  if (element.classList.contains("animate-pulse")) {
    const step = Math.floor((now - delayOf(element)) / PULSE_STEP_MS) % PULSE_STEPS.length;
    opacity = String(PULSE_STEPS[(step + PULSE_STEPS.length) % PULSE_STEPS.length]);
  }
  if (element.style.opacity !== opacity) element.style.opacity = opacity;
}

/** Sleeps until the next step of any pulse in view (none while hidden or none is in view). */
function runClock(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (inView.size === 0 || document.visibilityState === "hidden") return;
  const now = Date.now();
  let next = Infinity;
  for (const element of inView) {
    const delay = delayOf(element);
    next = Math.min(next, (Math.floor((now - delay) / PULSE_STEP_MS) + 1) * PULSE_STEP_MS + delay);
  }
  timer = setTimeout(() => {
    const at = Math.max(Date.now(), next);
    inView.forEach((element) => show(element, at));
    runClock();
  }, next - now);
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
          show(element, Date.now());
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
