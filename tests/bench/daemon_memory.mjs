// What supervising the daemons costs in memory, on the real executable (the test build) with the stand-in
// daemon: for 1, 5 and 10 agents started at once, the proportional memory (PSS) of every supervising
// process (each daemon's `zd-supervise`, and the one `zd-supervisors` where there is one), in all and per
// daemon, and their private memory, RUNS launches each. Prints one JSON object (MiB: median, min, max).
// Usage: node daemon_memory.mjs APP_BINARY [RUNS]
import { launchApp, startXvfb, waitFor } from "../e2e/desktop/harness.mjs";
import { median, memoryMiB, processOf, supervisionTree } from "./processes.mjs";

const [binary, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const summary = (xs) => ({
  median: Number(median(xs).toFixed(2)),
  min: Number(Math.min(...xs).toFixed(2)),
  max: Number(Math.max(...xs).toFixed(2)),
});

async function oneLaunch(display, daemons) {
  const app = await launchApp({ display, executable: binary });
  try {
    const ids = Array.from({ length: daemons }, (_, i) => `memory-agent-${i}`);
    const answers = await Promise.all(ids.map((agentId) => app.invoke("start_agent_daemon", { agentId })));
    for (const answer of answers) if (!answer.ok) throw new Error(JSON.stringify(answer));
    const root = processOf(binary) ?? app.pid;
    const supervising = () => supervisionTree(root).filter((p) => p.name === "zd-supervise").length;
    await waitFor(() => supervising() === daemons, { what: `${daemons} supervisors` });
    return memoryMiB(supervisionTree(root));
  } finally {
    await app.close();
  }
}

const x = await startXvfb();
const results = {};
try {
  for (const daemons of [1, 5, 10]) {
    const readings = [];
    for (let run = 0; run < runs; ++run) readings.push(await oneLaunch(x.display, daemons));
    const pss = readings.map((r) => r.pss);
    results[daemons] = {
      pss: summary(pss),
      pssPerDaemon: summary(pss.map((t) => t / daemons)),
      private: summary(readings.map((r) => r.private)),
    };
  }
} finally {
  x.stop();
}
console.log(JSON.stringify(results, null, 2));
