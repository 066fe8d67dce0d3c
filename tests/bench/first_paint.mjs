// Cold start to the page's first paint: the application's test build against a bare WebKitGTK window
// showing the same page from memory, both started by WebKitWebDriver on one Xvfb display with fresh
// data directories, alternating, RUNS times each. The first paint is the page's own paint timing
// ("first-contentful-paint"), taken as wall-clock time and set against the moment the launch was asked
// for. Prints one JSON object.
// Usage: node first_paint.mjs APP_BINARY BARE_BINARY DIST_DIR [RUNS]
import { spawn } from "node:child_process";
import { appEnv, freePort, makeDirs, startXvfb, waitFor } from "../e2e/desktop/harness.mjs";

const [appBinary, bareBinary, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 10);

const now = () => performance.timeOrigin + performance.now();

// A private session bus, so no run starts (or talks to) a desktop's own.
async function startSessionBus() {
  const proc = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise((ok) => proc.stdout.once("data", (d) => ok(String(d).trim())));
  return { address, stop: () => proc.kill("SIGKILL") };
}
let bus;

async function firstPaint(display, binary, args) {
  const dirs = makeDirs();
  const port = await freePort();
  const env = appEnv(display, dirs, { DBUS_SESSION_BUS_ADDRESS: bus.address });
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${json.value?.error}: ${json.value?.message}`);
    return json.value;
  };
  try {
    await waitFor(() => fetch(`${base}/status`).then((r) => r.ok, () => false), { what: "WebKitWebDriver" });
    const started = now();
    const { sessionId } = await call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    const painted = await waitFor(
      () =>
        call("POST", `/session/${sessionId}/execute/sync`, {
          script: `const p = performance.getEntriesByName("first-contentful-paint")[0];
                   return p ? performance.timeOrigin + p.startTime : null;`,
          args: [],
        }).catch(() => null),
      { timeout: 30000, interval: 50, what: "the first paint" },
    );
    await call("DELETE", `/session/${sessionId}`).catch(() => {});
    return painted - started;
  } finally {
    driver.kill("SIGKILL");
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const round = (x) => Math.round(x);

const x = await startXvfb();
bus = await startSessionBus();
try {
  const app = [];
  const bare = [];
  await firstPaint(x.display, bareBinary, [dist]); // warms the system's file cache for both
  for (let i = 0; i < runs; i++) {
    app.push(await firstPaint(x.display, appBinary, []));
    bare.push(await firstPaint(x.display, bareBinary, [dist]));
  }
  const summary = (xs) => ({ median: round(median(xs)), min: round(Math.min(...xs)), max: round(Math.max(...xs)) });
  console.log(JSON.stringify({ runs, app: summary(app), bare: summary(bare) }));
} finally {
  bus.stop();
  x.stop();
}
