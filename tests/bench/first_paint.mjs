// Cold start to the page's first paint: the application's test build against a bare WebKitGTK window
// showing the same page from memory, both started by WebKitWebDriver on one Xvfb display with fresh
// data directories, alternating, RUNS times each. The first paint is the page's own paint timing
// ("first-contentful-paint"), taken as wall-clock time and set against the moment the launch was asked
// for. Prints one JSON object.
// Usage: node first_paint.mjs APP_BINARY BARE_BINARY DIST_DIR [RUNS]
import { appEnv, makeDirs, startDriver, startSessionBus, startXvfb, waitFor } from "../e2e/desktop/harness.mjs";

const [appBinary, bareBinary, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 10);

const now = () => performance.timeOrigin + performance.now();

let bus;

async function firstPaint(display, binary, args) {
  const driver = await startDriver(appEnv(display, makeDirs(), { DBUS_SESSION_BUS_ADDRESS: bus.address }));
  try {
    const started = now();
    const session = await driver.newSession(binary, args);
    const painted = await waitFor(
      () =>
        driver
          .request("POST", `${session}/execute/sync`, {
            script: `const p = performance.getEntriesByName("first-contentful-paint")[0];
                   return p ? performance.timeOrigin + p.startTime : null;`,
            args: [],
          })
          .catch(() => null),
      { timeout: 30000, interval: 50, what: "the first paint" },
    );
    await driver.request("DELETE", session).catch(() => {});
    return painted - started;
  } finally {
    await driver.close();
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
