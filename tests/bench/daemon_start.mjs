// A local agent's start as the user meets it, on the real executable (the test build) with the stand-in
// gateway and daemon, RUNS launches with fresh data directories:
// - connected: from the click on "Sign in" to the chat's "● connected" (the local agent found, its daemon
//   started, the connection made);
// - answer: `start_agent_daemon` for an agent that has no daemon yet, from the page's call to its answer;
// - ready: from the same call until the new daemon answers its health probe (polled every 10 ms).
// Prints one JSON object (milliseconds: median, min, max).
// Usage: node daemon_start.mjs APP_BINARY [RUNS]
import {
  fillField,
  launchApp,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  waitFor,
} from "../e2e/desktop/harness.mjs";

const [binary, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const now = () => performance.now();

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const summary = (xs) => ({
  median: Math.round(median(xs)),
  min: Math.round(Math.min(...xs)),
  max: Math.round(Math.max(...xs)),
});

async function healthy(port) {
  try {
    return (await fetch(`http://127.0.0.1:${port}/health`)).ok;
  } catch {
    return false;
  }
}

async function oneLaunch(display, run) {
  const app = await launchApp({ display, executable: binary });
  try {
    await waitFor(() => app.execute(`return !!document.querySelector('input[type=email]')`), { what: "sign-in" });
    await fillField(app, "input[type=email]", "demo@zudodure.test");
    await fillField(app, "input[type=password]", "demo-password");
    const submit = await app.find("form button[type=submit]");
    const clicked = now();
    await app.click(submit);
    await untilChatConnected(app, 60000);
    const connected = now() - clicked;

    const asked = now();
    const { info, answer, error } = await app.executeAsync(
      `const [agentId, done] = arguments;
       const t0 = performance.now();
       window.__ZUDODURE__.invoke("start_agent_daemon", { agentId })
         .then((info) => done({ info, answer: performance.now() - t0 }), (e) => done({ error: String(e) }));`,
      [`bench-agent-${run}`],
    );
    if (error !== undefined) throw new Error(`the start failed: ${error}`);
    const port = Number(/:(\d+)\/ws$/.exec(info.url)[1]);
    await waitFor(() => healthy(port), { timeout: 30000, interval: 10, what: "the new daemon's health" });
    return { connected, answer, ready: now() - asked };
  } finally {
    await app.close();
  }
}

const x = await startXvfb();
const gateway = await startStandinGateway();
try {
  await oneLaunch(x.display, "warm-up");
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await oneLaunch(x.display, i));
  const of = (key) => summary(results.map((r) => r[key]));
  console.log(JSON.stringify({ runs, connected: of("connected"), answer: of("answer"), ready: of("ready") }));
} finally {
  gateway.stop();
  x.stop();
}
