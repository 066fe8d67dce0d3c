// A resting dashboard's CPU use: the application's test build, signed in at the stand-in gateway, showing
// the Overview with its local agent running (its status dot pulses) and the chat panel open, nothing
// happening; set against a bare WebKitGTK window showing the same built page (tests/bench/bare_window.cpp).
// The two alternate in one run on one Xvfb display; each is measured over the same span after it settled,
// as CPU-seconds of its process and the WebKit processes it started (web, network); the stand-in daemon
// is not counted. The app is measured a second time with its window unmapped (hidden).
// Usage: node idle_cpu.mjs APP_BINARY BARE_BINARY DIST_DIR [PAIRS] [SECONDS]
import { setTimeout as sleep } from "node:timers/promises";
import {
  appEnv,
  launchApp,
  makeDirs,
  signIn,
  startDriver,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  waitFor,
  xdotool,
} from "../e2e/desktop/harness.mjs";
import { cpuSeconds, cpuUsed, median, processOf, processTree } from "./processes.mjs";

const [appBinary, bareBinary, dist, pairsArg, secondsArg] = process.argv.slice(2);
const pairs = Number(pairsArg ?? 3);
const seconds = Number(secondsArg ?? 60);
const SETTLE_MS = 10000;

/** CPU-seconds the window's processes use over `seconds`. */
async function cpuOver(root) {
  const before = cpuSeconds(processTree(root));
  await sleep(seconds * 1000);
  return cpuUsed(before, cpuSeconds(processTree(root)));
}

/** The app's top-level window on `display`. */
function appWindow(display, pid) {
  const ids = xdotool(display, "search", "--onlyvisible", "--pid", String(pid)).trim().split("\n");
  return ids.filter(Boolean).at(-1);
}

async function measureApp(display, bus) {
  const app = await launchApp({ display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address }, executable: appBinary });
  try {
    await signIn(app);
    await untilChatConnected(app, 60000);
    await waitFor(() => app.execute(`return !!document.querySelector('[data-testid="agent-dot"][title="running"]');`), {
      timeout: 30000,
      what: "the running agent's dot on the Overview",
    });
    await sleep(SETTLE_MS);
    const pid = processOf(appBinary);
    const shown = await cpuOver(pid);
    const window = appWindow(display, pid);
    xdotool(display, "windowunmap", "--sync", window);
    await sleep(SETTLE_MS);
    const hidden = await cpuOver(pid);
    xdotool(display, "windowmap", "--sync", window);
    return { shown, hidden };
  } finally {
    await app.close();
  }
}

async function measureBare(display, bus) {
  const driver = await startDriver(appEnv(display, makeDirs(), { DBUS_SESSION_BUS_ADDRESS: bus.address }));
  try {
    const session = await driver.newSession(bareBinary, [dist]);
    await waitFor(
      () =>
        driver
          .request("POST", `${session}/execute/sync`, { script: "return document.readyState;", args: [] })
          .then((state) => state === "complete"),
      { what: "the bare window's page" },
    );
    await sleep(SETTLE_MS);
    const cpu = await cpuOver(processOf(bareBinary));
    await driver.request("DELETE", session).catch(() => {});
    return cpu;
  } finally {
    await driver.close();
  }
}

const round = (x) => Math.round(x * 1000) / 1000;
const x = await startXvfb();
const bus = await startSessionBus();
const gateway = await startStandinGateway();
try {
  const app = [];
  const hidden = [];
  const bare = [];
  for (let i = 0; i < pairs; i++) {
    const a = await measureApp(x.display, bus);
    app.push(a.shown);
    hidden.push(a.hidden);
    bare.push(await measureBare(x.display, bus));
    console.error(`pair ${i + 1}: app ${round(a.shown)} s (hidden ${round(a.hidden)} s), bare ${round(bare.at(-1))} s`);
  }
  const summary = (xs) => ({ median: round(median(xs)), min: round(Math.min(...xs)), max: round(Math.max(...xs)) });
  console.log(
    JSON.stringify({
      pairs,
      seconds,
      cpuSeconds: { app: summary(app), appHidden: summary(hidden), bare: summary(bare) },
    }),
  );
} finally {
  gateway.stop();
  bus.stop();
  x.stop();
}
