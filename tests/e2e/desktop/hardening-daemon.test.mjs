// The daemon manager's promises on the real executable: agents started at the same moment each get a
// working port of their own, a crashed page is loaded again and finds its daemons, and no daemon nor any
// process a daemon started (one in a session of its own that ignores SIGTERM among them) outlives a stop
// or the application itself, even one killed outright, though the daemon watches nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  binary,
  closeApp,
  daemonsOf,
  fakeOpener,
  launchApp,
  pageProcessOf,
  parentOf,
  processRunning,
  processesMentioning,
  signIn,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  untilEnded,
  waitFor,
} from "./harness.mjs";

const portOf = (url) => Number(/^ws:\/\/127\.0\.0\.1:(\d+)\/ws$/.exec(url)?.[1]);

/** The daemon's settings, read with a token: the status (200 with the daemon's own token, else refused). */
async function settingsStatus(port, token) {
  const response = await fetch(`http://127.0.0.1:${port}/config/daemon`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  await response.arrayBuffer();
  return response.status;
}

/**
 * Asks the stand-in daemon to start a long-lived child of its own that ignores SIGTERM and SIGHUP:
 * { pid, daemon_pid, parent_pid }. `ownSession`: the child starts a session of its own (setsid), as a tool
 * server that daemonises does.
 */
async function startDaemonChild(port, { ownSession = false } = {}) {
  const query = ownSession ? "?session=own" : "";
  const response = await fetch(`http://127.0.0.1:${port}/__control/child${query}`, { method: "POST" });
  assert.equal(response.status, 200);
  return response.json();
}

async function startAgent(app, agentId) {
  const answer = await app.invoke("start_agent_daemon", { agentId });
  assert.ok(answer.ok, `${agentId}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

/** Waits until the stand-in daemon on the port answers its health probe. */
const untilListening = (port) =>
  waitFor(
    () =>
      fetch(`http://127.0.0.1:${port}/health`).then(
        (r) => r.ok,
        () => false,
      ),
    { timeout: 20000, what: `the daemon on port ${port}` },
  );

/** The session a process belongs to, from /proc. */
const sessionOf = (pid) => Number(/\) \S \d+ \d+ (\d+)/.exec(readFileSync(`/proc/${pid}/stat`, "utf8"))[1]);

/** A process's open descriptors: number → what it names. */
function descriptors(pid) {
  const fds = {};
  for (const fd of readdirSync(`/proc/${pid}/fd`)) fds[fd] = readlinkSync(`/proc/${pid}/fd/${fd}`);
  return fds;
}

/**
 * The signals a process blocks and ignores, from /proc, leaving out glibc's own (32 and 33), which its
 * posix_spawn leaves ignored and no program sends.
 */
function signals(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const listed = (key) => {
    const mask = BigInt(`0x${new RegExp(`^${key}:\\s*([0-9a-f]+)`, "m").exec(status)[1]}`);
    return Array.from({ length: 64 }, (_, i) => i + 1).filter(
      (sig) => sig !== 32 && sig !== 33 && (mask >> BigInt(sig - 1)) & 1n,
    );
  };
  return { blocked: listed("SigBlk"), ignored: listed("SigIgn") };
}

describe("daemon starts and ends on the real executable", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("ten agents started at once get distinct ports, each answered by its own daemon", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const ids = Array.from({ length: 10 }, (_, i) => `fresh-agent-${i}`);
      const started = await Promise.all(ids.map((id) => startAgent(app, id)));
      const ports = started.map((info) => portOf(info.url));
      assert.equal(new Set(ports).size, ids.length, `ports: ${ports}`);

      for (const [i, info] of started.entries()) {
        const queried = await app.invoke("get_agent_daemon", { agentId: ids[i] });
        assert.deepEqual(queried.ok, info, `${ids[i]}: ${JSON.stringify(queried)}`);
        assert.equal(await settingsStatus(ports[i], info.token), 200, `${ids[i]} with its own token`);
        const other = started[(i + 1) % started.length].token;
        assert.equal(await settingsStatus(ports[i], other), 401, `${ids[i]} with another agent's token`);
      }

      // Each daemon runs under a supervisor of its own, forked by the application's one supervisors
      // process, the application's child, which is the application's own executable (nothing runs from memory).
      const appPid = app.pid;
      const supervisors = processesMentioning(app.dirs.data).map(parentOf);
      assert.equal(new Set(supervisors).size, ids.length);
      const [above] = new Set(supervisors.map(parentOf));
      assert.deepEqual([...new Set(supervisors.map(parentOf))], [above]);
      assert.equal(readFileSync(`/proc/${above}/comm`, "utf8"), "zd-supervisors\n");
      assert.equal(parentOf(above), appPid);
      assert.equal(realpathSync(`/proc/${above}/exe`), realpathSync(`/proc/${appPid}/exe`));
      for (const pid of supervisors) assert.equal(readFileSync(`/proc/${pid}/comm`, "utf8"), "zd-supervise\n");
      // What the application starts inherits none of its descriptors (WebKit keeps /dev/urandom open without
      // close-on-exec): each supervisor holds only the null device and its two channels to the application.
      for (const pid of supervisors) {
        const fds = descriptors(pid);
        assert.deepEqual(Object.keys(fds).sort(), ["0", "1", "2", "3", "4"], JSON.stringify(fds));
        assert.deepEqual([fds[0], fds[1], fds[2]], ["/dev/null", "/dev/null", "/dev/null"]);
        assert.match(fds[3], /^socket:/);
        assert.match(fds[4], /^pipe:/);
      }
      // Nor the signals it ignores or blocks: the supervisors ignore SIGPIPE by their own choice, nothing else.
      assert.ok(signals(appPid).ignored.includes(13), JSON.stringify(signals(appPid)));
      for (const pid of supervisors)
        assert.deepEqual(signals(pid), { blocked: [], ignored: [13] }, `supervisor ${pid}`);
    } finally {
      await closeApp(app);
    }
  });

  test("a daemon killed from outside is started again by the next start", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const first = await startAgent(app, "crashed-agent");
      await untilListening(portOf(first.url));
      const [killed] = daemonsOf(app, "crashed-agent");
      assert.ok(killed, "the daemon's process");
      process.kill(killed, "SIGKILL");
      // Once the application has seen it end (a killed process may look ended in /proc a moment before
      // the kernel lets its parent collect it, while its other threads still go).
      await waitFor(() => app.log.includes("[daemon:crashed-agent] terminated: None\n"), {
        what: "the daemon's termination line",
      });

      // Its port is normally the same again, unless another program took it meanwhile.
      const again = await startAgent(app, "crashed-agent");
      assert.equal(again.token, first.token);
      await untilListening(portOf(again.url));
      const [fresh] = daemonsOf(app, "crashed-agent");
      assert.ok(fresh && fresh !== killed, `a new daemon: ${fresh}`);
      assert.equal(await settingsStatus(portOf(again.url), again.token), 200, "answered by the new daemon");
      assert.deepEqual(await app.invoke("get_agent_daemon", { agentId: "crashed-agent" }), { ok: again });
    } finally {
      await closeApp(app);
    }
  });

  test("a page whose process crashes is loaded again and reaches the daemon that ran on", async () => {
    const gateway = await startStandinGateway();
    const app = await launchApp({ display: x.display });
    try {
      await signIn(app);
      await untilChatConnected(app, 60000);
      const agentId = await app.execute(`return localStorage.getItem("zudodure-local-agent-id");`);
      const [daemon] = daemonsOf(app, agentId);
      assert.ok(daemon, "the local agent's daemon");
      const page = pageProcessOf(app.pid);
      assert.ok(page, "the page's process");
      process.kill(page, "SIGKILL");
      // The driver's session ends with the page; the application's log tells the rest.
      const line = "the page's process crashed; loading the page again\n";
      await waitFor(() => app.log.includes(line), { what: "the reload's log line" });
      const afterCrash = () => app.log.slice(app.log.indexOf(line));
      await waitFor(() => /socket \d+ open/.test(afterCrash()), {
        timeout: 60000,
        what: "the loaded page to connect to the daemon",
      });
      assert.deepEqual(daemonsOf(app, agentId), [daemon], "the same daemon, and no other");
    } finally {
      await closeApp(app);
      gateway.stop();
    }
  });

  test("open_agent_file opens files and folders and refuses a pipe at once, never handing it to the opener", async () => {
    const opener = fakeOpener();
    const app = await launchApp({ display: x.display, env: opener.env });
    try {
      const open = (relPath) => app.invoke("open_agent_file", { agentId: "files-agent", relPath });
      assert.deepEqual(await open("."), { ok: null }, "the agent's folder");
      const dir = realpathSync(join(app.dirs.data, "com.zudodure.dashboard", "agents", "files-agent"));
      writeFileSync(join(dir, "notes.txt"), "notes\n");
      // The system opener would wait on a pipe without end.
      execFileSync("mkfifo", [join(dir, "pipe")]);
      assert.deepEqual(await open("notes.txt"), { ok: null });
      assert.deepEqual(await open("pipe"), {
        error: "refusing to open a pipe, a socket or a device: only files and folders can be opened",
      });
      await waitFor(() => opener.opened().length === 2, { what: "the opener's calls" });
      assert.deepEqual(opener.opened(), [dir, join(dir, "notes.txt")]);
    } finally {
      await closeApp(app);
    }
  });

  test("where the kernel refuses programs run from memory (vm.memfd_noexec = 2), the agent starts and connects", async (t) => {
    // The setting belongs to a PID namespace: the application runs in one of its own where it is 2.
    const knob = "/proc/sys/vm/memfd_noexec";
    if (!existsSync(knob)) return t.skip("this kernel has no vm.memfd_noexec");
    // The application is not the namespace's init; the namespace ends with the process the driver started.
    const hardened = "unshare --pid --fork --kill-child --mount-proc sh -c";
    try {
      execFileSync("sh", ["-c", `${hardened} 'echo 2 > ${knob}'`], { stdio: "ignore" });
    } catch {
      return t.skip("no PID namespace with its own vm.memfd_noexec can be made here");
    }
    const dir = mkdtempSync(join(tmpdir(), "zd-hardened-"));
    const executable = join(dir, "zudodure-dashboard");
    writeFileSync(
      executable,
      `#!/bin/sh\nexec ${hardened} 'echo 2 > ${knob} && "$0" "$@"' '${realpathSync(binary)}' "$@"\n`,
      { mode: 0o755 },
    );
    const gateway = await startStandinGateway();
    const app = await launchApp({ display: x.display, executable });
    try {
      await signIn(app);
      await untilChatConnected(app, 60000);
      assert.doesNotMatch(app.log, /Permission denied/);
    } finally {
      await closeApp(app);
      gateway.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("a killed supervisor leaves no process of the daemon's behind, and the agent starts again", async () => {
    const app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_IGNORE_APP: "1" } });
    const started = [];
    try {
      const info = await startAgent(app, "orphaned-agent");
      await untilListening(portOf(info.url));
      const children = [
        await startDaemonChild(portOf(info.url)),
        await startDaemonChild(portOf(info.url), { ownSession: true }),
      ];
      started.push(...children.map((c) => c.pid));
      const daemon = children[0].daemon_pid;
      const supervisor = parentOf(daemon);
      assert.equal(readFileSync(`/proc/${supervisor}/comm`, "utf8"), "zd-supervise\n");
      process.kill(supervisor, "SIGKILL");
      await waitFor(() => app.log.includes("[daemon:orphaned-agent] terminated: None\n"), {
        what: "the daemon's termination line",
      });
      assert.deepEqual(await app.invoke("stop_agent_daemon", { agentId: "orphaned-agent" }), { ok: null });
      await untilEnded([daemon, ...started], "the daemon and its children to end after its supervisor was killed");
      assert.deepEqual(processesMentioning(app.dirs.data), [], "nothing of the agent is left");

      const again = await startAgent(app, "orphaned-agent");
      await untilListening(portOf(again.url));
      assert.equal(await settingsStatus(portOf(again.url), again.token), 200, "answered by the new daemon");
    } finally {
      await closeApp(app);
      for (const pid of started.filter(processRunning)) process.kill(pid, "SIGKILL");
    }
  });

  test("a stop, and a killed application, leave no daemon and no process a daemon started", async () => {
    // The stand-in daemons watch neither their input nor the application: the application must end them,
    // and what they start: a child that ignores SIGTERM, and one that also starts a session of its own.
    const app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_IGNORE_APP: "1" } });
    let appPid = null;
    const started = [];
    const startChildren = async (port) => {
      const children = [await startDaemonChild(port), await startDaemonChild(port, { ownSession: true })];
      started.push(...children.map((c) => c.pid));
      assert.equal(sessionOf(children[1].pid), children[1].pid, "the second child leads a session of its own");
      return children;
    };
    try {
      const stopped = await startAgent(app, "stopped-agent");
      await untilListening(portOf(stopped.url));
      const first = await startChildren(portOf(stopped.url));
      assert.ok([first[0].daemon_pid, ...first.map((c) => c.pid)].every(processRunning));
      assert.deepEqual(await app.invoke("stop_agent_daemon", { agentId: "stopped-agent" }), { ok: null });
      await untilEnded([first[0].daemon_pid, ...first.map((c) => c.pid)], "the stopped daemon and its children to end");

      const owners = [];
      for (const agentId of ["kept-agent-1", "kept-agent-2"]) {
        const info = await startAgent(app, agentId);
        await untilListening(portOf(info.url));
        owners.push(...(await startChildren(portOf(info.url))));
      }
      appPid = app.pid;

      process.kill(appPid, "SIGKILL");
      const left = owners.flatMap((o) => [o.daemon_pid, o.pid]);
      await untilEnded(left, "the daemons and their children to end after the application was killed");
      assert.deepEqual(processesMentioning(app.dirs.data), [], "nothing of the application's agents is left");
    } finally {
      if (appPid === null) await app.close();
      else await app.close().catch(() => {});
      // Whatever a failure left behind.
      for (const pid of started.filter(processRunning)) process.kill(pid, "SIGKILL");
    }
  });
});
