// The real executable under Xvfb: window, bridge, second launch and exit.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  realpathSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import {
  appEnv,
  binary,
  launchApp,
  makeDirs,
  processRunning,
  productBinary,
  runBinary,
  startSessionBus,
  startXvfb,
  visibleWindows,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";

// A killed process whose parent is gone may linger as a zombie until it is reaped: that counts as ended.
const running = processRunning;

// The windows of a process on the display, as xdotool finds them (none yet: empty).
function xdotoolSearch(display, pid) {
  try {
    return xdotool(display, "search", "--onlyvisible", "--pid", String(pid)).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

describe("desktop shell", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("opens one window at 1280x800 that cannot shrink below 900x600", async () => {
    const app = await launchApp({ display: x.display });
    try {
      assert.equal(await app.title(), "Zideve AI Dashboard");
      const rect = await app.rect();
      assert.deepEqual([rect.width, rect.height], [1280, 800]);
      const shrunk = await app.setRect({ width: 640, height: 400 });
      assert.deepEqual([shrunk.width, shrunk.height], [900, 600]);
      assert.equal((await app.windowHandles()).length, 1);
    } finally {
      await app.close();
    }
  });

  test("the bridge answers own and service commands and rejects unknown names", async () => {
    const app = await launchApp({ display: x.display });
    try {
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "0.2.13" });
      const cases = ["no_such_command", "Detect_node", "detect_node ", "plugin:nothing|here"];
      for (const name of cases) {
        const answer = await app.invoke(name);
        assert.ok(answer.error, `${name} must be rejected`);
        assert.match(answer.error, /not found|not allowed/);
      }
    } finally {
      await app.close();
    }
  });

  test("a second launch hands over to the running instance and exits", async () => {
    const dirs = makeDirs();
    const app = await launchApp({ display: x.display, dirs });
    try {
      const second = runBinary({ display: x.display, dirs, args: ["--anything", "zudodure://oauth/ignored"] });
      const { code } = await second.exited;
      assert.equal(code, 0);
      assert.equal((await app.windowHandles()).length, 1);
      assert.equal(await app.title(), "Zideve AI Dashboard");
    } finally {
      await app.close();
    }
  });

  test("quitting kills every registered daemon without waiting for them", async () => {
    const app = await launchApp({ display: x.display });
    const ids = ["agent-one", "agent.two"];
    for (const agentId of ids) {
      const answer = await app.invoke("start_agent_daemon", { agentId });
      assert.ok(answer.ok, JSON.stringify(answer));
      assert.equal(answer.ok.running, true);
    }
    // Fire and forget: the process ends while the call is under way.
    await app.execute(
      "setTimeout(() => window.__ZUDODURE__.invoke('plugin:process|exit', { code: 0 }), 50); return true;",
    );
    const stopped = await waitFor(
      () => {
        const lines = [...app.log.matchAll(/\[daemon:([^\]]+)\] stopping \(pid (\d+)\)/g)];
        return lines.length >= 2 && lines;
      },
      { what: "the stopping lines" },
    );
    assert.deepEqual(stopped.map((m) => m[1]).sort(), ["agent-one", "agent_two"]);
    for (const [, , pid] of stopped) await waitFor(() => !running(Number(pid)), { what: `daemon ${pid} to end` });
    await app.close();
  });
});

describe("local agent daemon through the bridge", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("start, query and stop the stand-in daemon; bad arguments name the key and the command", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const started = await app.invoke("start_agent_daemon", { agentId: "bridge-agent" });
      assert.equal(started.ok.running, true);
      assert.match(started.ok.url, /^ws:\/\/127\.0\.0\.1:\d+\/ws$/);
      const again = await app.invoke("start_agent_daemon", { agentId: "bridge-agent" });
      assert.deepEqual(again.ok, started.ok);

      const queried = await app.invoke("get_agent_daemon", { agentId: "bridge-agent" });
      assert.deepEqual(queried.ok, started.ok);

      assert.deepEqual(await app.invoke("stop_agent_daemon", { agentId: "bridge-agent" }), { ok: null });
      const [, pid] = await waitFor(() => app.log.match(/\[daemon:bridge-agent\] stopping \(pid (\d+)\)/), {
        what: "the stopping line",
      });
      await waitFor(() => !running(Number(pid)), { what: "the daemon to end" });

      const missing = await app.invoke("start_agent_daemon", {});
      assert.match(missing.error, /agentId/);
      assert.match(missing.error, /start_agent_daemon/);
      const wrongType = await app.invoke("set_browser_headless", { agentId: "bridge-agent", headless: "yes" });
      assert.match(wrongType.error, /headless/);
    } finally {
      await app.close();
    }
  });
});

describe("desktop integration", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("the app registers itself for zudodure: links, with its icons, and its window matches the entry", async () => {
    const dirs = makeDirs();
    // An entry left by an install elsewhere, whose program is gone, is replaced.
    const entryFile = join(dirs.data, "applications", "zudodure-dashboard.desktop");
    mkdirSync(dirname(entryFile), { recursive: true });
    writeFileSync(entryFile, "[Desktop Entry]\nType=Application\nName=Old\nExec=/opt/elsewhere/zd %u\n");
    const app = await launchApp({ display: x.display, dirs });
    try {
      const executable = realpathSync(binary);
      const entry = await waitFor(
        () => {
          const text = readFileSync(entryFile, "utf8");
          return text.includes(executable) && text;
        },
        { what: "the desktop entry" },
      );
      const key = (name) => new RegExp(`^${name}=(.*)$`, "m").exec(entry)?.[1];
      // A path without reserved characters stands unquoted: openers that take the first word find it.
      assert.equal(key("Exec"), `${executable} %u`);
      assert.equal(key("MimeType"), "x-scheme-handler/zudodure;");
      assert.equal(key("Icon"), "zudodure-dashboard");
      assert.equal(key("Comment"), "Start, chat with and supervise your AI agents");
      for (const size of [32, 128, 256]) {
        const icon = join(dirs.data, "icons", "hicolor", `${size}x${size}`, "apps", "zudodure-dashboard.png");
        assert.equal(readFileSync(icon).readUInt32BE(16), size, icon);
      }
      const handler = await waitFor(
        () => {
          try {
            return execFileSync("xdg-mime", ["query", "default", "x-scheme-handler/zudodure"], { env: app.env })
              .toString()
              .trim();
          } catch {
            return "";
          }
        },
        { what: "the default handler" },
      );
      assert.equal(handler, "zudodure-dashboard.desktop");

      // The desktop finds the entry of a window by its class; the window manager shows a large icon.
      const [win] = visibleWindows(x.display, WINDOW_TITLE);
      const xprop = (property) =>
        execFileSync("xprop", ["-id", win, property], {
          env: { ...process.env, DISPLAY: x.display },
          maxBuffer: 64 * 1024 * 1024,
        }).toString();
      const [, instance, windowClass] = /WM_CLASS\(STRING\) = "(.*)", "(.*)"/.exec(xprop("WM_CLASS"));
      assert.deepEqual([instance, windowClass], [key("StartupWMClass"), key("StartupWMClass")]);
      const sizes = [...xprop("_NET_WM_ICON").matchAll(/Icon \((\d+) x \d+\)/g)].map((m) => Number(m[1]));
      assert.ok(Math.max(...sizes) > 32, `window icons of ${sizes} pixels`);
    } finally {
      await app.close();
    }
  });

  test("a sign-in link opened with xdg-open, gio open or GNOME's opener reaches the running app, from any install path", async () => {
    // Installed where the build put it, and in a folder whose name holds a space and other characters
    // the desktop entry format reserves: plain xdg-open (no desktop session) takes Exec's first word as
    // it stands, quotes included.
    const dirs = makeDirs();
    const installed = join(dirs.root, "My Apps (R&D)", "zudodure-dashboard");
    mkdirSync(dirname(installed), { recursive: true });
    copyFileSync(binary, installed);
    chmodSync(installed, 0o755);
    for (const executable of [binary, installed]) {
      const home = makeDirs();
      const bus = await startSessionBus();
      const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
      const app = await launchApp({ display: x.display, dirs: home, env, executable });
      try {
        await waitFor(() => existsSync(join(home.home, ".config", "mimeapps.list")), { what: "the registration" });
        await app.executeAsync(`const done = arguments[0];
          window.__links = [];
          window.__ZUDODURE__.listen("deep-link://new-url", (e) => window.__links.push(...e.payload)).then(() => done());`);
        const openers = [
          ["xdg-open", [], { XDG_CURRENT_DESKTOP: "" }],
          ["gio", ["open"], {}],
          ["xdg-open", [], { XDG_CURRENT_DESKTOP: "GNOME" }],
        ];
        for (const [program, args, desktop] of openers) {
          const name = `${desktop.XDG_CURRENT_DESKTOP ? `${desktop.XDG_CURRENT_DESKTOP} ` : ""}${program} (${executable})`;
          const link = `zudodure://oauth/auth/callback#code=${program}-${Date.now()}&state=s`;
          // No desktop session of the machine: only what the test sets.
          const openerEnv = { ...appEnv(x.display, home, env), ...desktop };
          for (const variable of ["DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "BROWSER"])
            delete openerEnv[variable];
          execFileSync(program, [...args, link], { env: openerEnv, stdio: "ignore", timeout: 20000 });
          await waitFor(async () => (await app.execute("return window.__links")).includes(link), {
            what: `the link opened with ${name}`,
          });
        }
      } finally {
        await app.close();
        bus.stop();
      }
    }
  });

  test("another copy of the app leaves the handler alone until the registered program is gone", async () => {
    const dirs = makeDirs();
    const bus = await startSessionBus();
    const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
    // Folders whose names hold a space, as on many a desktop.
    const copy = (name) => {
      const path = join(dirs.root, name, "zudodure-dashboard");
      mkdirSync(dirname(path));
      copyFileSync(binary, path);
      chmodSync(path, 0o755);
      return path;
    };
    const [first, second] = [copy("first copy"), copy("second copy")];
    const entryFile = join(dirs.data, "applications", "zudodure-dashboard.desktop");
    // The program the entry starts (its quotes undone, as the format has them): a copy, or a link to one.
    const registered = () => {
      const exec = existsSync(entryFile) ? /^Exec=(.*) %u$/m.exec(readFileSync(entryFile, "utf8"))?.[1] : null;
      const program = exec?.startsWith('"') ? exec.slice(1, -1).replace(/\\\\(.)/g, "$1") : exec;
      return program && existsSync(program) ? realpathSync(program) : program;
    };
    const handler = () =>
      execFileSync("xdg-mime", ["query", "default", "x-scheme-handler/zudodure"], { env: appEnv(x.display, dirs) })
        .toString()
        .trim();
    // Runs one copy until its window shows and `check` holds, then ends it.
    const runCopy = async (executable, check, what) => {
      const run = runBinary({ display: x.display, dirs, env, executable });
      try {
        await waitFor(() => xdotoolSearch(x.display, run.proc.pid).length > 0, { timeout: 20000, what: "the window" });
        await waitFor(check, { what });
      } finally {
        run.proc.kill("SIGTERM");
        await run.exited;
      }
    };
    try {
      await runCopy(first, () => registered() === first, "the first copy's registration");
      assert.equal(handler(), "zudodure-dashboard.desktop");

      // The second copy starts and registers nothing: the first is the user's handler still.
      await runCopy(second, async () => (await sleep(1500), true), "the second copy to settle");
      assert.equal(registered(), first);
      assert.equal(handler(), "zudodure-dashboard.desktop");

      // The first copy is removed: the next copy to start takes the links.
      rmSync(first);
      await runCopy(second, () => registered() === second, "the second copy's registration");
      assert.equal(handler(), "zudodure-dashboard.desktop");
    } finally {
      bus.stop();
    }
  });

  test("without XDG_RUNTIME_DIR the hand-over uses a directory private to the user", async () => {
    const dirs = makeDirs();
    const env = { XDG_RUNTIME_DIR: "", TMPDIR: dirs.root };
    const app = await launchApp({ display: x.display, dirs, env });
    try {
      const dir = join(dirs.root, `com.zudodure.dashboard-${process.getuid()}`);
      assert.equal(statSync(dir).mode & 0o777, 0o700);
      assert.ok(lstatSync(join(dir, "com.zudodure.dashboard.sock")).isSocket());
      const second = runBinary({ display: x.display, dirs, env, args: ["zudodure://oauth/ignored"] });
      assert.equal((await second.exited).code, 0);
      assert.equal((await app.windowHandles()).length, 1);
    } finally {
      await app.close();
    }
  });

  test("the inspector's menu item is only in the automation build", async () => {
    // The web view's context menu for a right click on an empty spot of the page: its height.
    // The window is found by its process, as one of an earlier launch may still be closing.
    const menuHeight = async (pid) => {
      const { x: left, y: top } = await waitFor(
        () => {
          try {
            const found = pid
              ? xdotool(x.display, "search", "--onlyvisible", "--pid", String(pid), "--name", WINDOW_TITLE)
              : visibleWindows(x.display, WINDOW_TITLE).join("\n");
            const [win] = found.trim().split("\n").filter(Boolean);
            return win && windowGeometry(x.display, win);
          } catch {
            return false; // not shown yet
          }
        },
        { what: "the window" },
      );
      const before = visibleWindows(x.display, "zudodure-dashboard");
      const newMenu = () => {
        for (const win of visibleWindows(x.display, "zudodure-dashboard")) {
          if (before.includes(win)) continue;
          try {
            const size = windowGeometry(x.display, win);
            if (size.height > 40 && size.width > 60 && size.width < 600) return size;
          } catch {
            // gone again
          }
        }
        return false;
      };
      // The menu is a new small window. A click while the page still loads may show none: click again.
      const menu = await waitFor(
        async () => {
          xdotool(x.display, "mousemove", String(left + 30), String(top + 760));
          xdotool(x.display, "click", "3");
          return waitFor(newMenu, { timeout: 1500, what: "the context menu" }).catch(() => false);
        },
        { timeout: 20000, what: "the context menu" },
      );
      const { height } = menu;
      xdotool(x.display, "key", "Escape");
      return height;
    };
    const app = await launchApp({ display: x.display });
    let withInspector, testBuildPid;
    try {
      const [win] = visibleWindows(x.display, WINDOW_TITLE);
      testBuildPid = Number(xdotool(x.display, "getwindowpid", win).trim());
      withInspector = await menuHeight(testBuildPid);
    } finally {
      await app.close();
    }
    // Its window must not take the next clicks; the driver does not always end it.
    if (running(testBuildPid)) process.kill(testBuildPid, "SIGTERM");
    await waitFor(() => !running(testBuildPid), { what: "the test build to end" });
    const product = runBinary({ display: x.display, dirs: makeDirs(), executable: productBinary });
    try {
      let withoutInspector = await menuHeight(product.proc.pid);
      // A full run once met a menu of the product as tall as the test build's: a click on the page while it
      // is still being drawn may meet an element with an item of its own. The inspector's item would be
      // there every time, so the menu is measured again.
      for (let attempt = 1; attempt < 3 && withoutInspector >= withInspector; attempt++)
        withoutInspector = await menuHeight(product.proc.pid);
      assert.ok(withoutInspector > 0);
      assert.ok(withoutInspector < withInspector, `menus of ${withoutInspector} and ${withInspector} pixels`);
    } finally {
      product.proc.kill("SIGTERM");
      await product.exited;
    }
  });
});
