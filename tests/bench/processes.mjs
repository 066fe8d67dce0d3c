// What a launched window costs the machine, read from /proc: its process and every process it started
// (WebKit's web and network processes among them), CPU time and proportional memory. The machine is shared
// with other work, so CPU is counted as CPU-seconds of these processes, never as wall time.
import { readFileSync, readdirSync } from "node:fs";

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return null; // gone meanwhile
  }
}

/** { pid, ppid, name, ticks } for every live process. */
function allProcesses() {
  const list = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readProc(entry, "stat");
    if (stat === null) continue;
    // The name may hold blanks and parentheses: the fields after it follow the last ")".
    const close = stat.lastIndexOf(")");
    const name = stat.slice(stat.indexOf("(") + 1, close);
    const fields = stat.slice(close + 2).split(" ");
    if (fields[0] === "Z") continue;
    list.push({ pid: Number(entry), ppid: Number(fields[1]), name, ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return list;
}

/**
 * The live process running `executable` (its first argument), or null; of several, the most recently
 * started: the one just launched, where an earlier launch of the same file may still be ending.
 */
export function processOf(executable) {
  let newest = null;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const cmdline = readProc(entry, "cmdline");
    const stat = readProc(entry, "stat");
    if (cmdline === null || stat === null || cmdline.split("\0")[0] !== executable) continue;
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    // The fields after the name: the state is the first, the start time the twentieth.
    if (fields[0] === "Z") continue;
    const started = Number(fields[19]);
    if (newest === null || started > newest.started) newest = { pid: Number(entry), started };
  }
  return newest?.pid ?? null;
}

/**
 * The window's processes: `root` and the WebKit processes it started (web, network), found among all its
 * descendants. Anything else it started (the agent daemon, a stand-in in the benchmarks) is not the window.
 */
export function processTree(root) {
  const all = allProcesses();
  const children = new Map();
  for (const p of all) children.set(p.ppid, [...(children.get(p.ppid) ?? []), p]);
  const tree = [];
  const walk = (p, top) => {
    if (top || p.name.startsWith("WebKit")) tree.push(p);
    for (const child of children.get(p.pid) ?? []) walk(child, false);
  };
  const top = all.find((p) => p.pid === root);
  if (top) walk(top, true);
  return tree;
}

/**
 * The processes that supervise `root`'s daemons, among all its descendants: those named as a supervisor
 * (`zd-supervise`, and `zd-supervisors` where there is one).
 */
export function supervisionTree(root) {
  const all = allProcesses();
  const descendants = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all)
      if (descendants.has(p.ppid) && !descendants.has(p.pid)) {
        descendants.add(p.pid);
        grew = true;
      }
  }
  return all.filter((p) => descendants.has(p.pid) && /^zd-supervise/.test(p.name));
}

/** CPU-seconds (user and system) each process of the tree has used so far, by pid. */
export function cpuSeconds(tree) {
  return new Map(tree.map((p) => [p.pid, p.ticks / TICKS_PER_SECOND]));
}

/**
 * CPU-seconds used between two readings of `cpuSeconds` (each of a fresh `processTree`): a process that
 * started in between counts whole; one that ended in between is lost (none should, in a resting window).
 */
export function cpuUsed(before, after) {
  let used = 0;
  for (const [pid, seconds] of after) used += seconds - (before.get(pid) ?? 0);
  return used;
}

/**
 * Memory of the processes in MiB: `pss`, the proportional set size (a page shared by several processes
 * counted in shares), `private`, the pages no other process maps (steadier on a machine where other
 * programs share the same libraries), and `anon`, the anonymous pages: what the processes allocated
 * themselves. A library's pages count as private while no other process maps them, so `private` still
 * jumps when another WebKit program on the machine exits; `anon` does not.
 */
export function memoryMiB(tree) {
  let pss = 0;
  let priv = 0;
  let anon = 0;
  for (const p of tree) {
    const rollup = readProc(p.pid, "smaps_rollup") ?? "";
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0) / 1024;
    pss += field("Pss");
    priv += field("Private_Clean") + field("Private_Dirty");
    anon += field("Anonymous");
  }
  return { pss, private: priv, anon };
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
