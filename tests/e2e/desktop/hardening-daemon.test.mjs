// The daemon manager's promises on the real executable: agents started at the same moment each get a
// working port of their own, a crashed page is loaded again and finds its daemons, and no daemon nor any
// process a daemon started outlives a stop or the application itself, even one killed outright, though
// the daemon watches nothing.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import {
  closeApp,
  daemonsOf,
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

/** Asks the stand-in daemon to start a long-lived child of its own: { pid, daemon_pid, parent_pid }. */
async function startDaemonChild(port) {
  const response = await fetch(`http://127.0.0.1:${port}/__control/child`, { method: "POST" });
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

      // What the application starts inherits none of its descriptors (WebKit keeps /dev/urandom open without
      // close-on-exec): each daemon's watcher, a shell that opens nothing itself, holds only 0, 1 and 2.
      const appPid = app.pid;
      const watchers = processesMentioning("while read -r _").filter((pid) => parentOf(pid) === appPid);
      assert.equal(watchers.length, ids.length);
      for (const pid of watchers) assert.deepEqual(Object.keys(descriptors(pid)).sort(), ["0", "1", "2"]);
      // Nor the signals it ignores (SIGPIPE): each starts with every signal at its default action.
      assert.ok(signals(appPid).ignored.includes(13), JSON.stringify(signals(appPid)));
      for (const pid of watchers) assert.deepEqual(signals(pid), { blocked: [], ignored: [] }, `watcher ${pid}`);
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

  test("a stop, and a killed application, leave no daemon and no process a daemon started", async () => {
    // The stand-in daemons watch neither their input nor the application: the application must end them.
    const app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_IGNORE_APP: "1" } });
    let appPid = null;
    try {
      const stopped = await startAgent(app, "stopped-agent");
      await untilListening(portOf(stopped.url));
      const first = await startDaemonChild(portOf(stopped.url));
      assert.ok(processRunning(first.pid) && processRunning(first.daemon_pid));
      assert.deepEqual(await app.invoke("stop_agent_daemon", { agentId: "stopped-agent" }), { ok: null });
      await untilEnded([first.daemon_pid, first.pid], "the stopped daemon and its child to end");

      const owners = [];
      for (const agentId of ["kept-agent-1", "kept-agent-2"]) {
        const info = await startAgent(app, agentId);
        await untilListening(portOf(info.url));
        owners.push(await startDaemonChild(portOf(info.url)));
      }
      appPid = owners[0].parent_pid;
      assert.ok(
        owners.every((o) => o.parent_pid === appPid),
        "the daemons are the application's children",
      );

      process.kill(appPid, "SIGKILL");
      const left = owners.flatMap((o) => [o.daemon_pid, o.pid]);
      await untilEnded(left, "the daemons and their children to end after the application was killed");
      assert.deepEqual(processesMentioning(app.dirs.data), [], "nothing of the application's agents is left");
    } finally {
      if (appPid === null) await app.close();
      else await app.close().catch(() => {});
    }
  });
});
