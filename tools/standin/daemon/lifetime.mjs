// Ties the daemon's life to the application's: it ends when its standard input reaches end of file
// or when the application process is gone, so a killed application leaves no daemon behind.
import { fstatSync, readFileSync } from "node:fs";

export const PARENT_PID_ENV = "ZUDODURE_EXIT_WITH_PARENT_PID";
const PARENT_POLL_MS = 500;

/**
 * Calls `onEnd` once the stream ends. Only a pipe or socket is watched: a terminal or /dev/null as
 * standard input (a developer's shell, a background job) says nothing about the application.
 */
export function watchStdin(stream, onEnd, fd = 0) {
  let stat;
  try {
    stat = fstatSync(fd);
  } catch {
    return false;
  }
  if (!stat.isFIFO() && !stat.isSocket()) return false;
  stream.once("end", onEnd);
  stream.once("close", onEnd);
  stream.on("error", onEnd);
  stream.resume();
  return true;
}

/** The parent's process id from the environment, or null when unset or not a positive whole number. */
export function parentPidFromEnv(env) {
  const text = env[PARENT_PID_ENV];
  if (text === undefined || !/^[1-9][0-9]*$/.test(text)) return null;
  const pid = Number(text);
  return Number.isSafeInteger(pid) ? pid : null;
}

/**
 * True while a process with this id is alive (a process we may not signal still is). A zombie counts
 * as gone: a killed application whose own parent has not reaped it yet must not keep the daemon up.
 */
export function processExists(pid) {
  try {
    process.kill(pid, 0);
  } catch (error) {
    return error.code === "EPERM";
  }
  return !isZombie(pid);
}

/** Reads the state letter from /proc where there is one; elsewhere nothing is known. */
function isZombie(pid) {
  let stat;
  try {
    stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return false;
  }
  // "pid (command name) S …": the name may hold spaces and parentheses, so look after the last ")".
  return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) === "Z";
}

/** Polls for the process; calls `onGone` once it no longer exists. Answers a function that stops polling. */
export function watchParent(pid, onGone, { intervalMs = PARENT_POLL_MS, exists = processExists } = {}) {
  const timer = setInterval(() => {
    if (exists(pid)) return;
    clearInterval(timer);
    onGone();
  }, intervalMs);
  timer.unref();
  return () => clearInterval(timer);
}
