// Drives the real executable (a build with automation allowed) under its own Xvfb display through
// WebKitWebDriver. Each launch gets fresh data and runtime directories unless told otherwise.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, afterEach } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

// The applications of the running test, and those that outlive it: each launch, driven or run directly.
// When a test fails, what each printed (its daemons' lines included) is shown with the failure: often the
// only trace of why. Only under the test runner: the benchmarks import this file too.
const testApps = new Set();
/** What outlived the application that started it, whoever closed it: "<pid> (<command line>)" each. */
const outlived = [];
if (process.env.NODE_TEST_CONTEXT) {
  const printLog = (app) => console.log(`${app.describe()}; its log, the end:\n${app.log.slice(-4000)}`);
  afterEach(async (t) => {
    for (const app of testApps) {
      if (!t.passed) {
        printLog(app);
        // What the user would have seen: a wait for a text that never came says which text came instead.
        if (app.execute && !app.closed) console.log(`what its page shows, the end:\n${await shownText(app)}`);
      }
      app.seen = true;
      if (app.closed) testApps.delete(app);
    }
  });
  // A failing hook (a suite's `before`, say) cancels its tests without running them, so no afterEach
  // sees the failure: an application that no test saw end is shown at the end of the file.
  // Every file that uses the harness fails when a process an application started outlived it, though the
  // test that closed it only looked away (a cleanup that ignores what `close()` answers): the next file
  // would meet it on its ports. An application a file left open is closed here, and counts the same.
  // Registered first, this hook runs before the file's own: it fails the file by its exit status, as a
  // hook that threw would skip their cleanup (its display, its stand-ins) and leave the file hanging.
  after(async () => {
    for (const app of testApps) {
      if (!app.closed) await app.close().catch((error) => console.log(`closing ${app.describe()}: ${error}`));
    }
    for (const app of testApps) if (!app.seen) printLog(app);
    if (outlived.length === 0) return;
    const named = outlived.splice(0);
    for (const { pid } of named) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Ended meanwhile.
      }
    }
    console.log(`processes outlived the application that started them: ${named.map((p) => p.text).join(", ")}`);
    process.exitCode = 1;
  });
}

/** The process's command line, for a report; empty when it has ended. */
function commandLineOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ").trim().slice(0, 200);
  } catch {
    return "";
  }
}

/** The end of a driven app's page text, for a failure's report; never throws, gives up after 5 s. */
const shownText = (app) =>
  Promise.race([
    pageText(app).then(
      (text) => String(text).slice(-1500),
      (error) => `(not readable: ${String(error.message ?? error).slice(0, 200)})`,
    ),
    sleep(5000).then(() => "(the page did not answer in 5 s)"),
  ]);

/** The live children of a process (a zombie has ended). */
function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [, state, ppid] = /\) (\S) (\d+)/.exec(stat);
      if (Number(ppid) === pid && state !== "Z") found.push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

const repo = resolve(import.meta.dirname, "../../..");
export const binary = process.env.ZUDODURE_TEST_BINARY ?? join(repo, "build-auto/zudodure-dashboard");
// The product build of the same sources (no automation), for what must differ from the test build.
export const productBinary = process.env.ZUDODURE_TEST_PRODUCT_BINARY ?? join(repo, "build/zudodure-dashboard");

export function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

// The default limit is many times what a quiet machine needs: under load (builds beside the tests) a page
// or a process takes seconds where it took a fraction of one.
export async function waitFor(check, { timeout = 30000, interval = 100, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// One X server for a test file.
export async function startXvfb() {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((ok, fail) => {
    let text = "";
    proc.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) ok(`:${text.trim()}`);
    });
    proc.once("exit", (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, stop: () => proc.kill("SIGKILL") };
}

// A private session bus that knows no services: nothing a launch asks for on it starts a program of the
// machine (a desktop's notification server, say, which the standard session configuration would start on
// demand), so what a test sees does not depend on what the machine has installed.
export async function startSessionBus({ env = {} } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "zd-bus-"));
  const config = join(dir, "session.conf");
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const proc = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((ok, fail) => {
    let text = "";
    proc.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) ok(text.trim());
    });
    proc.once("exit", (code) => fail(new Error(`dbus-daemon exited with ${code}`)));
  });
  return {
    address,
    stop: () => {
      proc.kill("SIGKILL");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export function makeDirs() {
  const root = mkdtempSync(join(tmpdir(), "zd-desktop-"));
  const dirs = { root, data: join(root, "data"), runtime: join(root, "run"), home: join(root, "home") };
  for (const d of [dirs.data, dirs.runtime, dirs.home]) mkdirSync(d, { recursive: true, mode: 0o700 });
  return dirs;
}

export function appEnv(display, dirs, extra = {}) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    ...extra,
  };
}

// Starts WebKitWebDriver on a free port with the given environment, once it answers; returns a small
// W3C WebDriver client whose sessions launch an executable.
export async function startDriver(environment) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: environment, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  driver.stdout.on("data", (d) => (log += d));
  driver.stderr.on("data", (d) => (log += d));
  const base = `http://127.0.0.1:${port}`;

  async function request(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  await waitFor(
    () =>
      fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    { what: "WebKitWebDriver" },
  );
  return {
    pid: driver.pid,
    request,
    get log() {
      return log;
    },
    // Launches the executable in a new session; answers the session's path.
    async newSession(executable, args = []) {
      const created = await request("POST", "/session", {
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: executable, args } } },
      });
      return `/session/${created.sessionId}`;
    },
    async close() {
      driver.kill("SIGKILL");
      // Ended already (by a signal, exitCode stays null): a second close answers at once.
      const ended = driver.exitCode !== null || driver.signalCode !== null;
      await new Promise((ok) => (ended ? ok() : driver.once("exit", ok)));
    },
  };
}

/** The WebDriver codes of the keys the tests press. */
export const KEYS = {
  TAB: "\uE004",
  ENTER: "\uE007",
  SHIFT: "\uE008",
  ESCAPE: "\uE00C",
  END: "\uE010",
  HOME: "\uE011",
  LEFT: "\uE012",
  UP: "\uE013",
  RIGHT: "\uE014",
  DOWN: "\uE015",
};

/** The live descendants of a process. */
export function descendantsOf(pid) {
  return childrenOf(pid).flatMap((child) => [child, ...descendantsOf(child)]);
}

/**
 * Waits until the application has ended, and the processes it started (its web processes, its daemons)
 * with it, so that the next launch meets none of them. One the driver leaves running is asked to quit as
 * the system asks (SIGTERM: it stops its daemons), and killed when it does not. A process of its own that
 * outlives it is a fault of the application: it is named on the test's output and fails the file (killed
 * only once the file is done, so the test can still look at it).
 */
async function endApplication(pid, started) {
  const ended = (pids, timeout) =>
    untilEnded(pids, "the processes to end", timeout).then(
      () => true,
      () => false,
    );
  const signal = (name) => {
    try {
      process.kill(pid, name);
    } catch {
      // Ended meanwhile.
    }
  };
  if (!(await ended([pid], 2000))) {
    signal("SIGTERM");
    if (!(await ended([pid], 20000))) {
      signal("SIGKILL");
      await ended([pid], 10000);
    }
  }
  if (await ended(started, 20000)) return [];
  const left = started.filter(processRunning);
  console.log(`processes of application ${pid} still run after it ended: ${left}`);
  for (const child of left) outlived.push({ pid: child, text: `${child} (${commandLineOf(child)}) of ${pid}` });
  return left;
}

// Starts WebKitWebDriver, which launches the executable (the test build, or a copy of it); returns a small
// W3C WebDriver client. `close()` answers once the application has ended: a later launch on the same data
// would otherwise hand itself over to it and exit (one instance per user's runtime folder).
export async function launchApp({ display, dirs = makeDirs(), args = [], env = {}, executable = binary } = {}) {
  const environment = appEnv(display, dirs, env);
  const driver = await startDriver(environment);
  const { request } = driver;
  let session = null;
  /** The application's process, the driver's child; null until the session started it. */
  let pid = null;
  let closing = null;

  const app = {
    dirs,
    env: environment,
    get pid() {
      return pid;
    },
    get log() {
      return driver.log;
    },
    describe: () => `the driven application ${executable} (process ${pid ?? "not started"})`,
    request,
    title: () => request("GET", `${session}/title`),
    url: () => request("GET", `${session}/url`),
    navigate: (url) => request("POST", `${session}/url`, { url }),
    setTimeouts: (timeouts) => request("POST", `${session}/timeouts`, timeouts),
    // Scripts and element commands go to the frame `element` shows, or back to the top-level page.
    switchToFrame: (element) => request("POST", `${session}/frame`, { id: element }),
    switchToTop: () => request("POST", `${session}/frame`, { id: null }),
    rect: () => request("GET", `${session}/window/rect`),
    setRect: (rect) => request("POST", `${session}/window/rect`, rect),
    windowHandles: () => request("GET", `${session}/window/handles`),
    execute: (script, args = []) => request("POST", `${session}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) => request("POST", `${session}/execute/async`, { script, args }),
    // Calls the bridge from the page: { ok: value } or { error: text }.
    invoke: (cmd, cmdArgs = {}) =>
      request("POST", `${session}/execute/async`, {
        script: `const [cmd, args, done] = arguments;
          window.__ZUDODURE__.invoke(cmd, args).then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
        args: [cmd, cmdArgs],
      }),
    find: (css) => request("POST", `${session}/element`, { using: "css selector", value: css }),
    findXPath: (xpath) => request("POST", `${session}/element`, { using: "xpath", value: xpath }),
    click: (element) => request("POST", `${session}/element/${Object.values(element)[0]}/click`, {}),
    sendKeys: (element, text) => request("POST", `${session}/element/${Object.values(element)[0]}/value`, { text }),
    clear: (element) => request("POST", `${session}/element/${Object.values(element)[0]}/clear`, {}),
    /** The window's content as a base64 PNG. */
    screenshot: () => request("GET", `${session}/screenshot`),
    /**
     * Real key presses through the driver, in order: each entry is a key of `KEYS` (or a character), or a
     * chord of keys held together such as [KEYS.SHIFT, KEYS.TAB].
     */
    pressKeys: (...presses) =>
      request("POST", `${session}/actions`, {
        actions: [
          {
            type: "key",
            id: "keyboard",
            actions: presses.flatMap((press) => {
              const chord = [press].flat();
              return [
                ...chord.map((value) => ({ type: "keyDown", value })),
                ...[...chord].reverse().map((value) => ({ type: "keyUp", value })),
              ];
            }),
          },
        ],
      }),
    alertText: () => request("GET", `${session}/alert/text`),
    dismissAlert: () => request("POST", `${session}/alert/dismiss`, {}),
    acceptAlert: () => request("POST", `${session}/alert/accept`, {}),
    closed: false,
    /**
     * Answers the processes the application started that outlived it (none, when all is well). Once: a
     * later call (a file's own cleanup after the harness's, or the other way round) answers the same.
     */
    close() {
      app.closed = true;
      closing ??= (async () => {
        const started = pid === null ? [] : descendantsOf(pid);
        if (session !== null) await request("DELETE", session).catch(() => {});
        const left = pid === null ? [] : await endApplication(pid, started);
        await driver.close();
        return left;
      })();
      return closing;
    },
  };
  testApps.add(app);
  try {
    session = await driver.newSession(executable, args);
    [pid = null] = childrenOf(driver.pid);
    await waitFor(() => app.execute("return document.readyState === 'complete' && !!window.__ZUDODURE__"), {
      what: "the page",
    });
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}

// Runs the executable directly (no driver), e.g. as a second launch. `close()` asks it to quit as the
// system would (SIGTERM) and answers once it has ended, and what it started with it.
export function runBinary({ display, dirs, args = [], env = {}, executable = binary }) {
  const proc = spawn(executable, args, { env: appEnv(display, dirs, env), stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  let status = null;
  proc.stdout.on("data", (d) => (log += d));
  proc.stderr.on("data", (d) => (log += d));
  const exited = new Promise((ok) =>
    proc.once("exit", (code, signal) => {
      status = { code, signal };
      run.closed = true;
      ok(status);
    }),
  );
  const run = {
    proc,
    exited,
    get log() {
      return log;
    },
    describe: () =>
      `${executable} run directly (process ${proc.pid}, ${status === null ? "running" : `ended: ${JSON.stringify(status)}`})`,
    closed: false,
    async close() {
      if (status !== null) return [];
      const started = descendantsOf(proc.pid);
      proc.kill("SIGTERM");
      await exited;
      return endApplication(proc.pid, started);
    },
  };
  testApps.add(run);
  return run;
}

// A stand-in for xdg-open, found first on the app's PATH, that records each address it is given. `then`
// is a shell line run afterwards with the address as "$1" (a browser's part, such as approving a page).
export function fakeOpener({ then = "" } = {}) {
  const dir = makeDirs().root;
  const bin = join(dir, "bin");
  const record = join(dir, "opened.txt");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n${then}\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  return {
    env: { PATH: `${bin}:${process.env.PATH}` },
    opened: () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []),
  };
}

/** Live processes whose command line mentions `text` (zombies count as ended). */
export function processesMentioning(text) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      if (cmdline.includes(text) && !/^State:\s+Z/m.test(status)) found.push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

/**
 * True while the process exists and has not ended: a killed process not yet reaped (a zombie) has ended
 * once all its threads have. (A killed process's first thread shows as a zombie while the others still
 * exit, holding what the process held: its listening socket, say.)
 */
export function processRunning(pid) {
  try {
    if (!/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"))) return true;
    return readdirSync(`/proc/${pid}/task`).length > 1;
  } catch {
    return false;
  }
}

/** The parent of a process (for a daemon: the application), from /proc. */
export const parentOf = (pid) => Number(/\) \S (\d+)/.exec(readFileSync(`/proc/${pid}/stat`, "utf8"))[1]);

/** The daemon processes of one agent of the application (their command line names its configuration). */
export function daemonsOf(app, agentId) {
  return processesMentioning(app.dirs.data).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(`/agents/${agentId}/config/`);
    } catch {
      return false; // gone meanwhile
    }
  });
}

/**
 * The web process of the application whose pid is given (under a sandbox, its parent is the sandbox's
 * helper); never another application's.
 */
export function pageProcessOf(appPid) {
  return processesMentioning("WebKitWebProcess").find((pid) => {
    try {
      return parentOf(pid) === appPid || parentOf(parentOf(pid)) === appPid;
    } catch {
      return false; // gone meanwhile
    }
  });
}

export const untilEnded = (pids, what, timeout = 30000) =>
  waitFor(() => pids.every((pid) => !processRunning(pid)), { timeout, what });

/** Closes the application; it and every process it started (its daemons among them) must end with it. */
export async function closeApp(app) {
  assert.deepEqual(await app.close(), [], `processes of ${app.describe()} outlived it`);
}

// The stand-in cloud gateway at the addresses the executable under test was built with (the build's
// default gateway options unless ZUDODURE_TEST_GATEWAY_URL / ZUDODURE_TEST_MCP_GATEWAY_URL say otherwise).
export const testGatewayUrl = process.env.ZUDODURE_TEST_GATEWAY_URL ?? "http://127.0.0.1:8787";
export const testMcpGatewayUrl = process.env.ZUDODURE_TEST_MCP_GATEWAY_URL ?? "http://127.0.0.1:8788";

/** The requests the stand-in gateway's main origin logged for paths beginning with `path`. */
export async function gatewayRequests(path) {
  const answer = await fetch(`${testGatewayUrl}/__control/requests?gateway=main&path=${encodeURIComponent(path)}`);
  return (await answer.json()).requests;
}

/** Calls the stand-in gateway's API with a session token, answering the parsed body; a refusal fails. */
export const gatewayApi = (token) => async (method, path, body) => {
  const answer = await fetch(testGatewayUrl + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status}`);
  return answer.json();
};

export function startStandinGateway() {
  const main = join(repo, "tools/standin/gateway/main.mjs");
  const ports = ["--port", new URL(testGatewayUrl).port, "--mcp-port", new URL(testMcpGatewayUrl).port];
  const proc = spawn(process.execPath, [main, ...ports], { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  return new Promise((ok, fail) => {
    proc.stdout.on("data", (d) => {
      log += d;
      if (log.includes("listening")) ok({ url: testGatewayUrl, stop: () => proc.kill("SIGKILL") });
    });
    proc.stderr.on("data", (d) => (log += d));
    proc.once("exit", (code) => fail(new Error(`stand-in gateway exited with ${code}:\n${log}`)));
  });
}

/**
 * Types into an input or a text area as a user would: real key events through the driver. (Setting the
 * value from a script and dispatching "input" races the page's first renders and is sometimes not heard.)
 */
export async function fillField(app, css, text) {
  const field = await app.find(css);
  await app.clear(field);
  await app.sendKeys(field, text);
  return true;
}

// ---- native dialogs on screen ------------------------------------------------------------------------

export function xdotool(display, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } }).toString();
}

export function visibleWindows(display, name) {
  try {
    return xdotool(display, "search", "--onlyvisible", "--name", name).trim().split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/** The screen's pixels in a box { x, y, width, height }, as RGB bytes. */
export function screenPixels(display, { x, y, width, height }) {
  return execFileSync("import", [
    ...["-display", display, "-window", "root"],
    ...["-crop", `${width}x${height}+${x}+${y}`, "-depth", "8", "rgb:-"],
  ]);
}

// Where a window is and how large: { x, y, width, height }.
export function windowGeometry(display, win) {
  const text = xdotool(display, "getwindowgeometry", win);
  const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(text);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(text);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

// Waits for a window named `name` that is not in `known`, focuses it and types `keys` into it. The last
// key is repeated while the dialog stays open: the file chooser's location entry may swallow a Return
// that arrives while it is still completing the typed path.
export async function answerDialog(display, name, known, keys) {
  const [dialog] = await waitFor(
    () => {
      const fresh = visibleWindows(display, name).filter((id) => !known.includes(id));
      return fresh.length > 0 && fresh;
    },
    // A file chooser's first showing reads folders and icons: slow on a busy machine.
    { timeout: 30000, what: `a dialog window named ${name}` },
  );
  xdotool(display, "windowfocus", "--sync", dialog);
  await sleep(200); // let GTK take the focus before the keys arrive
  const press = (key) =>
    key.type ? xdotool(display, "type", "--delay", "20", key.type) : xdotool(display, "key", key);
  for (const key of keys) {
    press(key);
    await sleep(300);
  }
  for (let attempt = 0; visibleWindows(display, name).includes(dialog); attempt++) {
    if (attempt === 5) throw new Error(`the dialog ${name} did not close`);
    await sleep(500);
    if (visibleWindows(display, name).includes(dialog)) press(keys.at(-1));
  }
}

/** The visible windows of a process. */
export function windowsOf(display, pid) {
  try {
    return xdotool(display, "search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/**
 * Reads what the application's `window` shows as the user would take it, selected and copied from the
 * window: for a page the driver no longer reaches (its session ends with the page's process). Answers a
 * function that reads it afresh at each call.
 */
export function windowTextReader(app, display, window) {
  const clipboard = buildFixture(app.dirs.root, "clipboard_text.c", "gtk+-3.0");
  const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: "1" };
  return () => {
    // A page that cannot copy (not loaded yet, or gone) then reads as nothing, not as the last copy.
    execFileSync(clipboard, ["clear"], { env });
    const { x: left, y: top, width } = windowGeometry(display, window);
    // A spot of the chat's title row that takes no action, so that the whole page is selected.
    xdotool(display, "windowfocus", "--sync", window);
    xdotool(display, "mousemove", String(left + Math.round(width * 0.45)), String(top + 20), "click", "1");
    xdotool(display, "key", "ctrl+a", "ctrl+c");
    return execFileSync(clipboard, { env }).toString();
  };
}

// Builds a test program from tests/e2e/desktop/fixtures/ into `dir`.
export function buildFixture(dir, source, pkg) {
  const program = join(dir, source.replace(/\.c$/, ""));
  const file = join(import.meta.dirname, "fixtures", source);
  execFileSync("sh", ["-c", `cc -o "$1" "$2" $(pkg-config --cflags --libs ${pkg})`, "sh", program, file]);
  return program;
}

// ---- the page, as a user sees it ------------------------------------------------------------------------

export const pageText = (app) => app.execute("return document.body.innerText;");

export const untilText = (app, wanted, timeout = 20000) =>
  waitFor(async () => (await pageText(app)).includes(wanted), { timeout, what: JSON.stringify(wanted) });

/**
 * The texts the user sees cut among the drawn elements that `css` matches: one kept on a single line
 * whose text needs more room than its box (cut with an ellipsis or hidden), one whose content spills out
 * of its box, a drop-down narrower than its longest choice, or one reaching past the right edge of the page
 * column. Suits elements laid out as blocks (flex or grid items, divs), not plain inline text.
 */
export const cutTexts = (app, css) =>
  app.execute(
    `const edge = document.querySelector('[data-testid="page-column"]').getBoundingClientRect().right;
     // The width a one-line text wants: a hidden copy beside it, as wide as its content. (The web view
     // reports a text cut with an ellipsis as no wider than its box.)
     const wanted = (e) => {
       const copy = e.cloneNode(true);
       copy.style.cssText = "position:absolute;visibility:hidden;width:max-content;max-width:none";
       e.parentNode.appendChild(copy);
       const width = copy.getBoundingClientRect().width;
       copy.remove();
       return width;
     };
     // A drop-down shows its choice on one line: narrower than its longest choice, that choice is cut.
     const cut = (e) => {
       const style = getComputedStyle(e);
       if (e.tagName === "SELECT" || (style.whiteSpace === "nowrap" && style.overflowX !== "visible"))
         return wanted(e) - e.getBoundingClientRect().width > 0.1;
       return e.scrollWidth > e.clientWidth + 1;
     };
     return [...document.querySelectorAll(arguments[0])]
       .filter((e) => e.getClientRects().length > 0)
       .filter((e) => cut(e) || e.getBoundingClientRect().right > edge + 0.5)
       .map((e) => e.textContent.trim());`,
    [css],
  );

/**
 * The first button (or element with the button role) inside `scope` whose text or accessible label is
 * `label`, as an element the driver can click. Waits until it is there.
 */
export function findButton(app, label, scope = "body") {
  return waitFor(
    () =>
      app.execute(
        `const [label, scope] = arguments;
         const root = document.querySelector(scope);
         if (!root) return null;
         return [...root.querySelectorAll('button, [role="button"]')]
           .find((b) => b.textContent.trim() === label || b.getAttribute("aria-label") === label) ?? null;`,
        [label, scope],
      ),
    { what: `the button ${JSON.stringify(label)}` },
  );
}

export async function clickButton(app, label, scope) {
  await app.click(await findButton(app, label, scope));
}

/** Waits until the shown chat tab's agent is connected (a local agent: its daemon started and answered). */
export const untilChatConnected = (app, timeout = 30000) =>
  waitFor(
    () => app.execute(`return document.querySelector('[data-testid="chat-status"]')?.textContent === "● connected";`),
    { timeout, what: "the chat tab to connect" },
  );

/** Signs in through the sign-in form with the stand-in's demo account and waits for the rail. */
export async function signIn(app, email = "demo@zudodure.test", password = "demo-password") {
  await waitFor(() => app.execute(`return !!document.querySelector('input[type=email]')`), {
    what: "the sign-in form",
  });
  await fillField(app, "input[type=email]", email);
  await fillField(app, "input[type=password]", password);
  await app.click(await app.find("form button[type=submit]"));
  await waitFor(() => app.execute(`return !!document.querySelector('[data-testid="sidebar"]')`), {
    timeout: 20000,
    what: "the dashboard",
  });
}

/** The HTTP origin of the local agent's daemon, from the address the page stored for it; null until then. */
export async function storedDaemonBase(app) {
  const stored = await app.execute(`return localStorage.getItem("zudodure-daemon-config");`);
  const url = JSON.parse(stored ?? "{}").url;
  if (typeof url !== "string" || !url.startsWith("ws://")) return null;
  return `http://${new URL(url).host}`;
}
