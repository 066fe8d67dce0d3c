// The shell's services through the real window: the access table at work, dialogs answered on screen
// (xdotool), the opener, deep links, notifications with and without a notification server, files
// dragged in from another window, and local storage across a restart. The app gets a private session bus
// so nothing reaches the desktop of the machine.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import {
  answerDialog as answerDialogOn,
  buildFixture,
  fakeOpener,
  launchApp,
  makeDirs,
  runBinary,
  startSessionBus,
  startXvfb,
  visibleWindows as windowsNamed,
  waitFor,
  xdotool as screenXdotool,
} from "./harness.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";

let x;
let bus;

function launch(options = {}) {
  return launchApp({ display: x.display, ...options, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ...options.env } });
}

// ---- dialogs on screen ------------------------------------------------------------------------------

const xdotool = (...args) => screenXdotool(x.display, ...args);
const visibleWindows = (name) => windowsNamed(x.display, name);
const answerDialog = (name, known, keys) => answerDialogOn(x.display, name, known, keys);

// Runs `script` (which must call done(value)) in the page while `answer` deals with what it shows.
async function whileShown(app, script, answer) {
  const result = app.executeAsync(`const done = arguments[arguments.length - 1]; ${script}`);
  await answer();
  return result;
}

describe("shell services", () => {
  before(async () => {
    x = await startXvfb();
    bus = await startSessionBus();
  });
  after(() => {
    bus.stop();
    x.stop();
  });

  test("granted commands work: read_file, theme, store", async () => {
    const app = await launch();
    try {
      const bytes = [0, 1, 127, 128, 255, 10];
      const file = join(app.dirs.root, "attachment.bin");
      writeFileSync(file, Buffer.from(bytes));
      assert.deepEqual(await app.invoke("plugin:fs|read_file", { path: file }), { ok: bytes });
      assert.deepEqual(await app.invoke("plugin:fs|read_file", { path: join(app.dirs.root, "missing") }), {
        error: "No such file or directory",
      });
      assert.match((await app.invoke("plugin:fs|read_file", {})).error, /path/);

      // A page that follows the system takes the window's theme for the system's and sets it again a moment
      // later, over the one set here: the page keeps a theme of its own for this part.
      await app.execute(`localStorage.setItem("zudodure-theme", "light"); location.reload();`);
      // The page applies its own theme once it has started: let that call land before setting ours.
      await waitFor(
        async () => {
          const page = await app
            .execute(
              "return document.getElementById('root')?.childElementCount ? (document.documentElement.classList.contains('dark') ? 'dark' : 'light') : null",
            )
            .catch(() => null); // while the page reloads
          return page === "light" && (await app.invoke("plugin:window|theme")).ok === page;
        },
        { what: "the page's own theme at start-up" },
      );
      for (const theme of ["dark", "light"]) {
        assert.deepEqual(await app.invoke("plugin:window|set_theme", { theme }), { ok: null });
        assert.deepEqual(await app.invoke("plugin:window|theme"), { ok: theme });
      }
      assert.ok((await app.invoke("plugin:window|set_theme", { theme: "blue" })).error);
      assert.deepEqual(await app.invoke("plugin:window|theme"), { ok: "light" });

      const store = "stores/prefs.json";
      const calls = [
        ["load", { defaults: { seeded: true } }, store],
        ["set", { key: "b", value: { n: 1 } }, null],
        ["set", { key: "a", value: [1, "two"] }, null],
        ["get", { key: "a" }, [1, "two"]],
        ["get", { key: "nothing" }, null],
        ["has", { key: "b" }, true],
        ["keys", {}, ["a", "b", "seeded"]],
        ["values", {}, [[1, "two"], { n: 1 }, true]],
        [
          "entries",
          {},
          [
            ["a", [1, "two"]],
            ["b", { n: 1 }],
            ["seeded", true],
          ],
        ],
        ["length", {}, 3],
        ["delete", { key: "b" }, true],
        ["delete", { key: "b" }, false],
        ["get_store", {}, store],
      ];
      for (const [command, args, expected] of calls) {
        assert.deepEqual(
          await app.invoke(`plugin:store|${command}`, { path: store, ...args }),
          { ok: expected },
          command,
        );
      }
      const identifier = (await app.invoke("plugin:app|identifier")).ok;
      const onDisk = join(app.dirs.data, identifier, store);
      assert.deepEqual(JSON.parse(readFileSync(onDisk, "utf8")), { a: [1, "two"], seeded: true });

      // Changed on disk by someone else: reload picks it up; reset returns to the defaults.
      writeFileSync(onDisk, JSON.stringify({ outside: 1 }));
      assert.deepEqual(await app.invoke("plugin:store|reload", { path: store }), { ok: null });
      assert.deepEqual(await app.invoke("plugin:store|keys", { path: store }), { ok: ["outside"] });
      assert.deepEqual(await app.invoke("plugin:store|reset", { path: store }), { ok: null });
      assert.deepEqual(JSON.parse(readFileSync(onDisk, "utf8")), { seeded: true });
      assert.deepEqual(await app.invoke("plugin:store|clear", { path: store }), { ok: null });
      assert.deepEqual(await app.invoke("plugin:store|length", { path: store }), { ok: 0 });

      assert.deepEqual(await app.invoke("plugin:store|get_store", { path: "never.json" }), { ok: null });
      for (const path of ["../escape.json", "/tmp/abs.json", ""]) {
        assert.match(
          (await app.invoke("plugin:store|set", { path, key: "k", value: 1 })).error,
          /invalid store path/,
          path,
        );
      }
      assert.equal(existsSync(join(app.dirs.data, "escape.json")), false);
    } finally {
      await app.close();
    }
  });

  test("window commands outside the table are refused and change nothing", async () => {
    const app = await launch();
    try {
      const cases = [
        ["plugin:window|set_size", { value: { Logical: { width: 900, height: 600 } } }],
        ["plugin:window|close", {}],
        ["plugin:window|destroy", {}],
        ["plugin:fs|write_file", { path: join(app.dirs.root, "written"), data: [1] }],
      ];
      for (const [cmd, args] of cases) assert.match((await app.invoke(cmd, args)).error, /not allowed/, cmd);
      const rect = await app.rect();
      assert.deepEqual([rect.width, rect.height], [1280, 800]);
      assert.equal((await app.windowHandles()).length, 1);
      assert.equal(await app.title(), WINDOW_TITLE);
      assert.equal(existsSync(join(app.dirs.root, "written")), false);
    } finally {
      await app.close();
    }
  });

  test("a page of another origin never takes the window, so it can call no command", async () => {
    const page = "<!doctype html><title>elsewhere</title><p>another origin</p>";
    const requests = [];
    const server = createServer((req, res) => {
      requests.push(req.url);
      res.writeHead(200, { "content-type": "text/html" }).end(page);
    });
    await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
    const opener = fakeOpener();
    const app = await launch({ env: opener.env });
    try {
      const start = await app.url();
      const identifier = (await app.invoke("plugin:app|identifier")).ok;
      // The driver would wait for a page that never comes.
      await app.setTimeouts({ pageLoad: 2000 });
      const origins = [`http://127.0.0.1:${server.address().port}/`, `data:text/html,${encodeURIComponent(page)}`];
      for (const url of origins) {
        await app.navigate(url).catch(() => {});
        await app.execute("location.href = arguments[0];", [url]);
        await sleep(500);
        assert.equal(await app.url(), start, url);
        assert.notEqual(await app.title(), "elsewhere", url);
      }
      assert.deepEqual(requests, []);
      assert.deepEqual(await app.invoke("plugin:store|set", { path: "own.json", key: "k", value: 1 }), { ok: null });
      assert.equal(existsSync(join(app.dirs.data, identifier, "own.json")), true);
      assert.deepEqual(opener.opened(), []);
    } finally {
      await app.close();
      server.close();
    }
  });

  test("confirm answers asynchronously: Cancel gives false, OK gives true; alert does not wait", async () => {
    const app = await launch();
    try {
      const known = visibleWindows(WINDOW_TITLE);
      const confirm = `const answer = window.confirm("Delete the task?");
        done({ promise: answer instanceof Promise, value: await answer });`;
      const cases = [
        { keys: ["Escape"], value: false },
        { keys: ["Return"], value: true },
      ];
      for (const { keys, value } of cases) {
        const answer = await whileShown(app, `(async () => { ${confirm} })();`, () =>
          answerDialog(WINDOW_TITLE, known, keys),
        );
        assert.deepEqual(answer, { promise: true, value }, keys.join());
      }

      assert.equal(await app.execute("return typeof window.alert('Install failed: offline')"), "undefined");
      await answerDialog(WINDOW_TITLE, known, ["Return"]);

      const message = await whileShown(
        app,
        `window.__ZUDODURE__.invoke("plugin:dialog|message", { message: "Broken", title: "Problem", kind: "error" }).then(done);`,
        () => answerDialog("Problem", known, ["Return"]),
      );
      assert.equal(message, true);
      for (const args of [{ message: "x", kind: "question" }, { message: "x", buttons: "YesNo" }, {}]) {
        assert.ok((await app.invoke("plugin:dialog|message", args)).error, JSON.stringify(args));
      }
      assert.deepEqual(visibleWindows(WINDOW_TITLE), known);
    } finally {
      await app.close();
    }
  });

  test("the file dialogs answer the chosen paths, or null when cancelled", async () => {
    const app = await launch();
    try {
      const file = join(app.dirs.root, "notes.txt");
      writeFileSync(file, "hello");
      const title = "Attach files to send to the agent";
      const open = (args) =>
        `window.__ZUDODURE__.invoke("plugin:dialog|open", ${JSON.stringify(args)}).then(done, (e) => done({ error: String(e) }));`;
      const chosen = await whileShown(app, open({ title, multiple: true }), () =>
        answerDialog(title, [], ["ctrl+l", { type: file }, "Return"]),
      );
      assert.deepEqual(chosen, [file]);
      const single = await whileShown(app, open({ title }), () =>
        answerDialog(title, [], ["ctrl+l", { type: file }, "Return"]),
      );
      assert.equal(single, file);
      const cancelled = await whileShown(app, open({ title, multiple: true }), () =>
        answerDialog(title, [], ["Escape"]),
      );
      assert.equal(cancelled, null);

      const save = (args) =>
        `window.__ZUDODURE__.invoke("plugin:dialog|save", ${JSON.stringify(args)}).then(done, (e) => done({ error: String(e) }));`;
      const target = join(app.dirs.root, "report.txt");
      const saved = await whileShown(app, save({ title: "Save report", defaultPath: target }), () =>
        answerDialog("Save report", [], ["Return"]),
      );
      assert.equal(saved, target);
      assert.equal(existsSync(target), false); // choosing a path writes nothing
      const notSaved = await whileShown(app, save({ title: "Save report" }), () =>
        answerDialog("Save report", [], ["Escape"]),
      );
      assert.equal(notSaved, null);
    } finally {
      await app.close();
    }
  });

  test("a target=_blank link to an allowed address goes to the opener and the page stays", async () => {
    const opener = fakeOpener();
    const app = await launch({ env: opener.env });
    try {
      const start = await app.url();
      const links = [
        // clicked element, address, taken over
        { html: `<a id="t" target="_blank" href="file:///etc/hostname">file</a>`, opened: null },
        {
          html: `<a target="_blank" href="https://example.com/docs?x=1"><span id="t">nested</span></a>`,
          opened: "https://example.com/docs?x=1",
        },
        {
          html: `<a id="t" target="_BLANK" href="mailto:team@example.com">mail</a>`,
          opened: "mailto:team@example.com",
        },
        {
          // The page's own handler (added by script: the page's policy runs no inline handlers).
          html: `<a id="t" href="https://example.com/same-tab-handled-by-page" target="_blank">own</a>`,
          handled: true,
          opened: null,
        },
        { html: `<a id="t" target="_blank" href="tel:5551234">call</a>`, opened: "tel:5551234" },
      ];
      const expected = [];
      for (const { html, handled, opened } of links) {
        await app.execute(
          `document.getElementById("fixture")?.remove();
           const box = document.createElement("div");
           box.id = "fixture";
           box.style.cssText = "position:fixed;left:0;top:0;z-index:99999;font-size:40px;background:#fff";
           box.innerHTML = arguments[0];
           if (arguments[1]) box.querySelector("a").addEventListener("click", (e) => e.preventDefault());
           document.body.appendChild(box);`,
          [html, !!handled],
        );
        await app.click(await app.find("#t"));
        if (opened) {
          expected.push(opened);
          await waitFor(() => opener.opened().length === expected.length, { what: `the opener for ${opened}` });
        }
      }
      assert.deepEqual(opener.opened(), expected); // nothing else, e.g. not the file link
      assert.equal(await app.url(), start);
      assert.equal((await app.windowHandles()).length, 1);

      const refused = ["file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "https://", "tel:+15551234"];
      for (const path of refused)
        assert.match((await app.invoke("plugin:shell|open", { path })).error, /refused/, path);
      assert.deepEqual(await app.invoke("plugin:shell|open", { path: "https://example.org/x" }), { ok: null });
      await waitFor(() => opener.opened().at(-1) === "https://example.org/x", { what: "the direct open" });
      assert.deepEqual(opener.opened(), [...expected, "https://example.org/x"]);
    } finally {
      await app.close();
    }
  });

  test("deep links reach the page from the first launch and from a second launch", async () => {
    const dirs = makeDirs();
    // The sign-in screen is the page's first listener; it shows this callback's error text.
    const first = "zudodure://oauth/signin?error=oauth_denied";
    const app = await launch({ dirs, args: [first] });
    try {
      await waitFor(() => app.execute("return document.body.innerText.includes('Sign-in was cancelled.')"), {
        what: "the first launch's URL at the sign-in screen",
      });
      assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: [first] });

      await app.executeAsync(`const done = arguments[0];
        window.__links = [];
        window.__ZUDODURE__.listen("deep-link://new-url", (e) => window.__links.push(e.payload)).then(() => done());`);
      const second = "zudodure://oauth/callback?code=abc&state=xyz";
      const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
      const launch2 = runBinary({ display: x.display, dirs, args: [second], env });
      assert.equal((await launch2.exited).code, 0);
      await waitFor(() => app.execute("return window.__links.length === 1"), { what: "the second launch's URL" });
      assert.deepEqual(await app.execute("return window.__links"), [[second]]); // the first was delivered once
      assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: [second] });

      const other = runBinary({ display: x.display, dirs, args: ["https://example.com/not-a-deep-link"], env });
      assert.equal((await other.exited).code, 0);
      await sleep(500);
      assert.equal(await app.execute("return window.__links.length"), 1);
    } finally {
      await app.close();
    }
  });

  test("without a notification server the permission is not granted and notify fails", async () => {
    // A bus of its own, started where the data folders offer a notification server that a standard
    // session bus would start on demand (as on a desktop that has one installed): this bus starts nothing.
    const dir = makeDirs().root;
    const services = join(dir, "share", "dbus-1", "services");
    mkdirSync(services, { recursive: true });
    writeFileSync(
      join(services, "org.freedesktop.Notifications.service"),
      `[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=${buildFixture(dir, "notification_server.c", "gio-2.0")}\n`,
    );
    const share = join(dir, "share");
    const ownBus = await startSessionBus({ env: { XDG_DATA_HOME: share, XDG_DATA_DIRS: share } });
    const app = await launch({ env: { DBUS_SESSION_BUS_ADDRESS: ownBus.address } });
    try {
      assert.deepEqual(await app.invoke("plugin:notification|is_permission_granted"), { ok: false });
      assert.deepEqual(await app.invoke("plugin:notification|request_permission"), { ok: "denied" });
      assert.match(
        (await app.invoke("plugin:notification|notify", { title: "Zideve", body: "hi" })).error,
        /Notifications/,
      );
      assert.match((await app.invoke("plugin:notification|notify", { body: "no title" })).error, /title/);
      const page = await app.executeAsync(`const done = arguments[0];
        const before = Notification.permission;
        Notification.requestPermission().then((answer) => {
          const n = new Notification("New message", { body: "hello" });
          n.onerror = () => done({ before, answer, after: Notification.permission, error: true, body: n.body });
        });`);
      assert.deepEqual(page, { before: "default", answer: "denied", after: "denied", error: true, body: "hello" });
      assert.match((await app.invoke("plugin:notification|cancel", {})).error, /not supported on this platform/);
    } finally {
      await app.close();
      ownBus.stop();
    }
  });

  test("with a notification server the permission is granted and notifications reach it", async () => {
    const ownBus = await startSessionBus();
    const dir = makeDirs().root;
    const server = spawn(buildFixture(dir, "notification_server.c", "gio-2.0"), [], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: ownBus.address },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let shown = "";
    server.stdout.on("data", (d) => (shown += d));
    await waitFor(() => shown.startsWith("ready\n"), { what: "the notification server" });
    const app = await launch({ env: { DBUS_SESSION_BUS_ADDRESS: ownBus.address } });
    try {
      assert.deepEqual(await app.invoke("plugin:notification|is_permission_granted"), { ok: true });
      assert.deepEqual(await app.invoke("plugin:notification|request_permission"), { ok: "granted" });
      await waitFor(() => app.execute("return Notification.permission === 'granted'"), {
        what: "the page's permission",
      });
      const page = await app.executeAsync(`const done = arguments[0];
        Notification.requestPermission().then((answer) => {
          const n = new Notification("New message", { body: "hello\tthere" });
          n.onshow = () => done({ answer, shown: true });
          n.onerror = () => done({ answer, shown: false });
        });`);
      assert.deepEqual(page, { answer: "granted", shown: true });
      assert.deepEqual(await app.invoke("plugin:notification|notify", { title: "Zideve" }), { ok: null });
      const lines = shown.split("\n").filter(Boolean).slice(1);
      assert.deepEqual(lines, ["ZudoduRe Dashboard\tNew message\thello\tthere", "ZudoduRe Dashboard\tZideve\t"]);
    } finally {
      await app.close();
      server.kill();
      ownBus.stop();
    }
  });

  test("files dragged onto the window reach the page as events and the page stays", async () => {
    const app = await launch();
    const file = join(app.dirs.root, "dropped file ü.txt");
    writeFileSync(file, "x");
    const source = await startDragSource(app.dirs.root, [pathToFileURL(file).href]);
    try {
      await app.executeAsync(`const done = arguments[0];
        window.__drag = [];
        const kinds = ["enter", "over", "drop", "leave"];
        Promise.all(kinds.map((k) => window.__ZUDODURE__.listen("drag-drop://" + k, (e) => window.__drag.push(e))))
          .then(() => done());`);
      const start = await app.url();
      const { x: left, y: top } = await app.rect();
      const events = async () => app.execute("return window.__drag.splice(0)");
      const names = (list) => list.map((e) => e.event.replace("drag-drop://", ""));

      // Dropped at (600, 400) on the screen.
      await dragPointer([
        [1200, 300],
        [900, 350],
        [650, 390],
        [600, 400],
      ]);
      const dropped = await waitFor(
        async () => {
          const list = await app.execute("return window.__drag");
          return list.some((e) => e.event === "drag-drop://drop") && list;
        },
        { what: "the drop event" },
      );
      await events();
      assert.deepEqual(names(dropped).at(0), "enter");
      assert.deepEqual(names(dropped).at(-1), "drop");
      assert.ok(
        names(dropped)
          .slice(1, -1)
          .every((n) => n === "over"),
        names(dropped).join(),
      );
      assert.deepEqual(dropped[0].payload.paths, [file]);
      assert.deepEqual(dropped.at(-1).payload, { paths: [file], position: { x: 600 - left, y: 400 - top } });
      assert.equal(await app.url(), start);

      // Dragged in and out again without dropping.
      await dragPointer([
        [1200, 300],
        [900, 350],
        [1200, 300],
        [1450, 220],
      ]);
      const wandered = await waitFor(
        async () => {
          const list = await app.execute("return window.__drag");
          return list.some((e) => e.event === "drag-drop://leave") && list;
        },
        { what: "the leave event" },
      );
      assert.deepEqual(names(wandered).at(0), "enter");
      assert.deepEqual(wandered.at(-1).payload, {});
      assert.ok(!names(wandered).includes("drop"));
      assert.equal(await app.url(), start);
    } finally {
      source.kill();
      await app.close();
    }
  });

  test("the data folder and the stored session token are the user's alone; the cache is among the caches", async () => {
    const dirs = makeDirs();
    const cacheHome = join(dirs.root, "cache");
    const app = await launch({ dirs, env: { XDG_CACHE_HOME: cacheHome } });
    try {
      const token = `session-token-${Date.now()}`;
      await app.execute(`localStorage.setItem("zudodure-gw-jwt", "${token}")`);
      const data = join(dirs.data, "com.zudodure.dashboard");
      const local = join(data, "webview", "localstorage");
      // The web view writes a moment later, into the database or its journal, keeping the values as UTF-16.
      await waitFor(
        () => readdirSync(local).some((f) => readFileSync(join(local, f)).includes(Buffer.from(token, "utf16le"))),
        { what: "the token on disk" },
      );
      assert.equal(statSync(data).mode & 0o777, 0o700);
      for (const file of readdirSync(local)) assert.equal(statSync(join(local, file)).mode & 0o777, 0o600, file);
      assert.ok(statSync(join(cacheHome, "com.zudodure.dashboard", "webview")).isDirectory());
      assert.equal(existsSync(join(data, "webview-cache")), false);
    } finally {
      await app.close();
    }
  });

  test("local storage survives a restart", async () => {
    const dirs = makeDirs();
    const app = await launch({ dirs });
    await app.execute("localStorage.setItem('zudodure-theme', 'dark')");
    // Asked a moment later, so this script's own answer is out before the process ends.
    await app.execute("setTimeout(() => window.__ZUDODURE__.invoke('plugin:process|exit', { code: 0 }), 100)");
    assert.equal(instanceRunning(dirs), true);
    await waitFor(() => !instanceRunning(dirs), { what: "the first instance to end" });
    await app.close();
    const again = await launch({ dirs });
    try {
      assert.equal(await again.execute("return localStorage.getItem('zudodure-theme')"), "dark");
    } finally {
      await again.close();
    }
  });
});

// Whether an instance of the application started with these directories still runs (zombies count as
// ended). Only looks at /proc.
function instanceRunning(dirs) {
  const marker = `XDG_RUNTIME_DIR=${dirs.runtime}\0`;
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("zudodure-dashboard")) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").includes(marker)) continue;
      if (!/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"))) return true;
    } catch {
      // gone meanwhile
    }
  }
  return false;
}

// A window of another application at (1350, 100), outside the main window, from which the pointer drags
// files (fixtures/drag_source.c).
async function startDragSource(dir, uris) {
  const proc = spawn(buildFixture(dir, "drag_source.c", "gtk+-3.0"), ["1350", "100", ...uris], {
    env: { ...process.env, DISPLAY: x.display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "pipe", "ignore"],
  });
  await new Promise((ok, fail) => {
    proc.stdout.once("data", ok);
    proc.once("exit", (code) => fail(new Error(`the drag source exited with ${code}`)));
  });
  return proc;
}

// Presses the button in the drag source, moves through `points` and releases.
async function dragPointer(points) {
  xdotool("mousemove", "1450", "200");
  await sleep(100);
  xdotool("mousedown", "1");
  await sleep(100);
  for (const [px, py] of [[1440, 210], ...points]) {
    xdotool("mousemove", String(px), String(py));
    await sleep(150);
  }
  xdotool("mouseup", "1");
}
