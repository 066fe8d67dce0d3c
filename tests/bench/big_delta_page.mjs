// The in-page half of the large-answer benchmark (one text delta of a million characters or more), the
// same in WebKit (the desktop app) and in Chromium. Each function runs inside the page.

/**
 * Wraps WebSocket so that the first chat request and the first text_delta after it are marked, and keeps
 * a timer ticking every 10 ms: the longest gap between two ticks is the longest time the page could not
 * answer the user (its window frozen). The answer is drawn once its Copy button shows (the run is over)
 * and no part of it is still being drawn (aria-busy), or the chat's failure shows instead.
 * `start`: "request" marks the send at the chat request on the socket, "click" at the click on Send (for
 * agents whose requests this page does not see).
 */
export function installBigMeter(start = "request") {
  if (window.__bigMeter) return true;
  const Native = window.WebSocket;
  const meter = { sentAt: null, arrivedAt: null, drawnAt: null, lastTick: 0, longestGap: 0, failure: null };
  window.__bigMeter = meter;
  if (start === "click") {
    document.addEventListener(
      "click",
      (e) => {
        if (meter.sentAt === null && e.target.closest?.('button[aria-label="Send"]'))
          meter.sentAt = meter.lastTick = performance.now();
      },
      true,
    );
  } else
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener("message", (e) => {
          if (meter.sentAt === null || meter.arrivedAt !== null) return;
          if (typeof e.data === "string" && e.data.startsWith('{"type":"text_delta"'))
            meter.arrivedAt = performance.now();
        });
      }
      send(data) {
        if (meter.sentAt === null && typeof data === "string" && data.includes('"chat_request"')) {
          meter.sentAt = performance.now();
          meter.lastTick = meter.sentAt;
        }
        super.send(data);
      }
    };
  // Looked up without searching the answer's subtree: at every tick that would cost the page time in the
  // answer's size, which is what is measured.
  const lastMessage = () =>
    document.querySelector('[data-testid="message-list"]')?.lastElementChild?.previousElementSibling;
  const drawn = () => {
    const message = lastMessage();
    if (!message) return false;
    const children = [...message.children];
    const bubble = children.find((c) => c.classList.contains("chat-bubble-agent"));
    const copy = children.some((c) => [...c.children].some((b) => b.title === "Copy response"));
    const busy = [...(bubble?.children ?? [])].some((part) => part.getAttribute("aria-busy") === "true");
    return copy && bubble !== undefined && !busy;
  };
  const tick = () => {
    const now = performance.now();
    if (meter.sentAt !== null && meter.drawnAt === null) {
      meter.longestGap = Math.max(meter.longestGap, now - meter.lastTick);
      meter.lastTick = now;
      const alert = document.querySelector('[role="alert"]');
      if (alert) meter.failure = alert.textContent.slice(0, 120);
      if (alert || drawn()) meter.drawnAt = now;
    }
    setTimeout(tick, 10);
  };
  tick();
  return true;
}

/** The figures once the answer is drawn, or null before. */
export function bigResult() {
  const m = window.__bigMeter;
  if (!m || m.drawnAt === null) return null;
  const message = document.querySelector('[data-testid="message-list"]').lastElementChild.previousElementSibling;
  const answer = [...message.children].find((c) => c.classList.contains("chat-bubble-agent"));
  return {
    total: m.drawnAt - m.sentAt,
    receive: m.arrivedAt === null ? null : m.arrivedAt - m.sentAt,
    longestGap: m.longestGap,
    failure: m.failure,
    answerChars: answer ? answer.textContent.length : 0,
  };
}

/** One line of figures. */
export function bigReport(engine, chars, kind, r) {
  const ms = (x) => (x === null ? "—" : `${x.toFixed(0)} ms`);
  return (
    `${engine}: ${chars} characters of ${kind} in one delta: drawn after ${ms(r.total)} ` +
    `(arrived after ${ms(r.receive)}), longest freeze ${ms(r.longestGap)}, ${r.answerChars} characters drawn`
  );
}

/** The cases measured, as [characters, kind of text] (see the stand-in daemon's `big` scenario). */
export const BIG_CASES = [
  [1_000_000, "words"],
  [1_000_000, "paragraphs"],
  [1_000_000, "letter"],
  [10_000_000, "words"],
  [10_000_000, "paragraphs"],
];

/** The cases named on the command line as characters:kind, else all. */
export const casesFrom = (args) => (args.length > 0 ? args.map((a) => a.split(":")) : BIG_CASES);
