// A process of the daemon's own, as a tool server or a browser would be: long-lived, watching nothing, so
// that tests can see whether the application ends it with the daemon. Test equipment only.
import { spawn } from "node:child_process";

// Keeps itself alive and ignores the polite signals: only a SIGKILL (the process group's end) ends it.
// It says "ready" once its handlers are in place.
const CHILD_SCRIPT =
  "process.on('SIGTERM', () => {}); process.on('SIGHUP', () => {}); setInterval(() => {}, 1 << 30);" +
  "process.stdout.write('ready\\n');";

/**
 * Starts one such child; answers its pid once it is ready. `daemon.children` keeps it, so an in-process
 * daemon can end it. `ownSession`: it starts a session of its own (setsid), as a tool server that
 * daemonises does, out of reach of signals to the daemon's process group.
 */
function startChild(daemon, ownSession) {
  const child = spawn(process.execPath, ["-e", CHILD_SCRIPT], {
    stdio: ["ignore", "pipe", "ignore"],
    detached: ownSession,
  });
  daemon.children.push(child);
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code, signal) => reject(new Error(`the child ended at once: ${code ?? signal}`)));
    child.stdout.once("data", () => {
      child.removeAllListeners("exit");
      child.stdout.destroy();
      resolve(child.pid);
    });
  });
}

export function endChildren(daemon) {
  for (const child of daemon.children.splice(0)) child.kill("SIGKILL");
}

export const childRoutes = [
  {
    // { pid: the new child, daemon_pid, parent_pid: the process that started the daemon }; with
    // ?session=own the child starts a session of its own.
    method: "POST",
    path: "/__control/child",
    handle: async ({ daemon, url }) => ({
      pid: await startChild(daemon, url.searchParams.get("session") === "own"),
      daemon_pid: process.pid,
      parent_pid: process.ppid,
    }),
  },
];
