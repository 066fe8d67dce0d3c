// Pulsing elements (the class `animate-pulse`: a running agent's dot, the context bar and the composer's
// dots during a run, the caret, ...) are stepped from here instead of by a CSS animation, which the web
// view services at every frame, repainting (and, without a GPU, recomposing on the CPU) all the while.
// One clock steps them: full for a second, at half strength for the next (the 2-s pulse, at half opacity
// at half time). The phase comes from the time, so every pulse in view changes at once, one repaint for
// all; an element may lag by `data-pulse-delay` milliseconds. Nothing runs while the window is hidden or no
// pulsing element is in view. A pulsing element takes `ref={pulsing}`.
//
// The half step halves the alpha of a solid element's background (a dot, a bar, the caret) rather than
// setting its `opacity`: where the web view draws without compositing layers (no GPU), a change of
// `opacity` or of a filter repaints most of the window (about 3 MB of pixels a step), a change of colour
// only the element. Anything else (text) steps its `opacity`, to 0.7: at 0.5 its text would fall below
// the contrast text needs. An element that loses the class is shown at full strength at once.

export const PULSE_STEP_MS = 1000;
const HALF = (colour: string) => `color-mix(in srgb, ${colour} 50%, transparent)`;
const TEXT_HALF = "0.7";

const inView = new Set<HTMLElement>();
const halved = new WeakSet<HTMLElement>();
let observer: IntersectionObserver | null = null;
let classWatcher: MutationObserver | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;

const delayOf = (element: HTMLElement) => Number(element.dataset.pulseDelay ?? 0) || 0;

const isTransparent = (colour: string) => colour === "transparent" || /^rgba\(.*,\s*0\)$/.test(colour);

function setHalf(element: HTMLElement, half: boolean): void {
  if (halved.has(element) === half) return;
  element.style.backgroundColor = element.style.opacity = "";
  if (half) {
    // Read at full strength, so a colour that changed meanwhile (a theme, a hover) is taken as it is now.
    const { backgroundColor } = getComputedStyle(element);
    if (isTransparent(backgroundColor)) element.style.opacity = TEXT_HALF;
    else element.style.backgroundColor = HALF(backgroundColor);
    halved.add(element);
  } else halved.delete(element);
}

function show(element: HTMLElement, now: number): void {
  const step = Math.floor((now - delayOf(element)) / PULSE_STEP_MS);
  setHalf(element, element.classList.contains("animate-pulse") && Math.abs(step % 2) === 1);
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
  setHalf(element, false);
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
    if (typeof MutationObserver !== "undefined")
      classWatcher = new MutationObserver((records) => {
        for (const { target } of records)
          if (inView.has(target as HTMLElement)) show(target as HTMLElement, Date.now());
      });
  }
  return observer;
}

/** Ref callback for an element that pulses while it has the class `animate-pulse`. */
export function pulsing(element: HTMLElement | null): (() => void) | undefined {
  const watcher = sharedObserver();
  if (element === null || watcher === null) return undefined;
  watcher.observe(element);
  classWatcher?.observe(element, { attributes: true, attributeFilter: ["class"] });
  return () => {
    watcher.unobserve(element);
    leaveView(element);
    runClock();
  };
}
