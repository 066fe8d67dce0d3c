// The in-page half of the chat streaming benchmark, the same in WebKit (the desktop app) and in Chromium.
// Each function runs inside the page: `pageScript(fn, ...args)` gives the source that calls it.

export const STREAM_EVENTS = 10_000;
export const WINDOW = 1_000;
export const STREAM_MESSAGE = `[scenario:stream] ${STREAM_EVENTS}`;

/** Source that calls `fn` with the arguments inside the page; the last argument of an async call is its callback. */
export function pageScript(fn, ...args) {
  return `return (${fn.toString()})(...${JSON.stringify(args)}, ...arguments);`;
}

/**
 * Wraps WebSocket, so that every socket opened from now on marks when the page starts handling each
 * text_delta (with the frames queued up, the gap between two marks is the whole cost of one event) and
 * when the first chat request leaves; and watches for the finished answer's Copy button, which appears
 * once the run's end has been applied and drawn.
 */
export function installMeter() {
  if (window.__streamMeter) return true;
  const Native = window.WebSocket;
  const meter = { Native, deltas: [], draws: [], sentAt: null, drawnAt: null };
  window.__streamMeter = meter;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        if (meter.sentAt !== null && typeof e.data === "string" && e.data.includes('"text_delta"'))
          meter.deltas.push(performance.now());
      });
    }
    send(data) {
      if (meter.sentAt === null && typeof data === "string" && data.includes('"chat_request"'))
        meter.sentAt = performance.now();
      super.send(data);
    }
  };
  // Called right after each change the app makes to the page: it marks which events the change drew.
  new MutationObserver(() => {
    if (meter.sentAt === null || meter.drawnAt !== null) return;
    meter.draws.push(meter.deltas.length);
    if (document.querySelector('[data-testid="message-list"] button[title="Copy response"]'))
      meter.drawnAt = performance.now();
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  return true;
}

/**
 * The least the web view can do with the same stream: a bare socket to the same daemon that asks for the
 * same answer and parses every frame. Answers the milliseconds from the request to its last frame, and
 * the spans of the first and last `windowSize` deltas.
 */
export function receiveAndParse(message, windowSize, done) {
  const config = JSON.parse(localStorage.getItem("zudodure-daemon-config"));
  const Native = window.__streamMeter ? window.__streamMeter.Native : window.WebSocket;
  const ws = new Native(config.url);
  const marks = [];
  let sentAt = 0;
  ws.onopen = () => {
    ws.send(JSON.stringify({ type: "connect", client_name: "bench", client_version: "0" }));
    ws.send(JSON.stringify({ type: "auth", token: config.token }));
  };
  ws.onmessage = (e) => {
    const event = JSON.parse(e.data);
    if (event.type === "ack" && event.message === "authenticated") {
      sentAt = performance.now();
      ws.send(JSON.stringify({ type: "chat_request", session_id: "bench-bare", run_id: "bench-bare-1", message }));
    } else if (event.type === "text_delta") {
      marks.push(performance.now());
    } else if (event.type === "done") {
      const total = performance.now() - sentAt;
      ws.close();
      const n = marks.length;
      done({ count: n, total, first: marks[windowSize] - marks[0], last: marks[n - 1] - marks[n - windowSize] });
    }
  };
  ws.onerror = () => done({ error: "the bare socket failed" });
}

/**
 * The app's figures once the answer is drawn, or null before. Events are applied and drawn once per frame,
 * so an event's cost is the time the page spent on it itself (the gap to the next mark) plus its share of
 * the drawing that showed it: the gap in which the page was changed is shared by every event that change
 * drew, and the time from the last event until the answer was drawn by the events since the last change.
 * The first and last 1,000 events' costs then tell whether an event costs more late in a long answer.
 */
export function appResult(windowSize) {
  const m = window.__streamMeter;
  if (!m || m.drawnAt === null) return null;
  const d = m.deltas;
  const n = d.length;
  const drawnAt = new Set(m.draws.filter((k) => k > 0 && k < n));
  const cost = new Array(n).fill(0);
  let drawnFrom = 0;
  const share = (time, upTo) => {
    for (let i = drawnFrom; i < upTo; i++) cost[i] += time / (upTo - drawnFrom);
    drawnFrom = upTo;
  };
  for (let i = 1; i < n; i++) {
    if (drawnAt.has(i)) share(d[i] - d[i - 1], i);
    else cost[i - 1] += d[i] - d[i - 1];
  }
  share(m.drawnAt - d[n - 1], n);
  const sum = (from, to) => cost.slice(from, to).reduce((a, b) => a + b, 0);
  const answer = [...document.querySelectorAll('[data-testid="message-list"] .chat-bubble-agent')].at(-1);
  return {
    count: n,
    total: m.drawnAt - m.sentAt,
    first: sum(0, windowSize),
    last: sum(n - windowSize, n),
    draws: [...drawnAt].map((k) => [k, Math.round(d[k] - d[k - 1])]),
    finalDraw: Math.round(m.drawnAt - d[n - 1]),
    answerChars: answer ? answer.innerText.length : 0,
  };
}

/** The figures as the benchmark prints them. */
export function report(engine, bare, app) {
  const ms = (x) => `${x.toFixed(0)} ms`;
  const lines = [
    `${engine}: ${app.count} events, ${app.answerChars} characters drawn`,
    `  receive and parse (bare socket): ${ms(bare.total)}`,
    `  whole stream in the app:         ${ms(app.total)} (${((app.total / app.count) * 1000).toFixed(0)} µs per event)`,
    `  app / bare:                      ${(app.total / bare.total).toFixed(1)}`,
    `  first ${WINDOW} events: ${ms(app.first)}, last ${WINDOW}: ${ms(app.last)}, last / first: ${(app.last / app.first).toFixed(2)}`,
    `  draws while streaming (after event: ms): ${app.draws.map(([i, t]) => `${i}: ${t}`).join(", ") || "none"}; final draw ${ms(app.finalDraw)}`,
  ];
  return lines.join("\n");
}
