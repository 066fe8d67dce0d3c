// Streams 10,000 text_delta events into one answer of the built front-end in headless Chromium and reports
// the time of the whole stream and of the first and last 1,000 events. The cost of an event must not grow
// with the length of the answer it extends.
//
//   cd tests/e2e && ZUDODURE_WEB_DIST=../../build/web-dist node browser/chat-stream.bench.mjs
import { WebSocketServer } from "ws";
import { launchChromium, requireDist, serveDist } from "./support.mjs";
import { preparePage, sendChat, signInWithPassword, startGateway } from "./chat-support.mjs";

const EVENTS = Number(process.env.BENCH_EVENTS ?? 10_000);
const WINDOW = 1_000;
const TOKEN = "bench-token";

// A markdown-ish answer: words, now and then a paragraph break, a list or a code span.
function delta(i) {
  if (i % 97 === 96) return "\n\n";
  if (i % 389 === 388) return "\n\n- item `code` and **bold**\n- second item\n\n";
  return `word${i % 13} `;
}

/** A daemon that authenticates anyone with the token and answers each chat request with the stream. */
async function startStreamingDaemon() {
  const wss = new WebSocketServer({ host: "127.0.0.1", port: 0, path: "/ws" });
  await new Promise((ok) => wss.once("listening", ok));
  wss.on("connection", (ws) => {
    ws.on("message", (data) => {
      const msg = JSON.parse(String(data));
      if (msg.type === "auth" && msg.token === TOKEN)
        ws.send(JSON.stringify({ type: "ack", message: "authenticated" }));
      if (msg.type !== "chat_request") return;
      for (let i = 0; i < EVENTS; i++)
        ws.send(JSON.stringify({ type: "text_delta", run_id: msg.run_id, delta: delta(i) }));
      ws.send(JSON.stringify({ type: "done", run_id: msg.run_id, output_text: "" }));
    });
  });
  return {
    info: { url: `ws://127.0.0.1:${wss.address().port}/ws`, token: TOKEN, running: true },
    close: () => new Promise((ok) => wss.close(ok)),
  };
}

// Marks when the page starts handling each text_delta: with the frames queued up, the gap between two
// marks is the whole cost of one event (store update and the chat's re-render).
function markDeltas() {
  const Native = window.WebSocket;
  window.__deltaMarks = [];
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        if (typeof e.data === "string" && e.data.includes('"text_delta"')) window.__deltaMarks.push(performance.now());
      });
    }
  };
}

requireDist();
const [site, gateway, daemon, browser] = await Promise.all([
  serveDist(),
  startGateway(),
  startStreamingDaemon(),
  launchChromium(),
]);
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(markDeltas);
  await preparePage(page, {
    gatewayUrl: gateway.url,
    mcpGatewayUrl: gateway.mcpUrl,
    startDaemonFor: async () => daemon.info,
  });
  await page.goto(site.origin);
  await signInWithPassword(page);
  await page.getByTestId("chat-status").filter({ hasText: "● connected" }).waitFor();

  await sendChat(page, "stream please");
  await page.getByRole("button", { name: "Copy" }).waitFor({ timeout: 600_000 });
  const result = await page.evaluate(() => {
    const m = window.__deltaMarks;
    return { count: m.length, marks: [m[0], m[1000], m[m.length - 1000], m[m.length - 1]], end: performance.now() };
  });
  const [first, afterFirstWindow, lastWindowStart, last] = result.marks;
  const total = result.end - first;
  const firstWindow = afterFirstWindow - first;
  const lastWindow = last - lastWindowStart;
  const answer = await page.getByTestId("message-list").innerText();
  console.log(`events: ${result.count}, answer: ${answer.length} characters`);
  console.log(`whole stream: ${total.toFixed(0)} ms (${((total / result.count) * 1000).toFixed(0)} µs per event)`);
  console.log(`first ${WINDOW} events: ${firstWindow.toFixed(0)} ms`);
  console.log(`last ${WINDOW} events: ${lastWindow.toFixed(0)} ms`);
  console.log(`last / first: ${(lastWindow / firstWindow).toFixed(2)}`);
} finally {
  await browser.close();
  await Promise.all([site.close(), gateway.stop(), daemon.close()]);
}
