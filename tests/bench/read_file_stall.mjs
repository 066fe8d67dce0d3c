// How long the window's main loop stalls while the page reads a large file through the bridge
// (plugin:fs|read_file): a driver command answered by the main loop alone (the window's rectangle) is sent
// back to back for a while longer than the read takes, and the slowest answer is the longest stall. Random bytes, so the
// answer's text is as long as it gets (about 3.6 characters a byte). Prints one JSON object.
// Usage: node read_file_stall.mjs APP_BINARY [MIB] [RUNS]
import { randomBytes } from "node:crypto";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, startXvfb } from "../e2e/desktop/harness.mjs";

const [binary, mibArg, runsArg] = process.argv.slice(2);
const mib = Number(mibArg ?? 32);
const runs = Number(runsArg ?? 5);
const windowMs = 8000;

const x = await startXvfb();
const app = await launchApp({ display: x.display, executable: binary });
const file = join(app.dirs.root, "large.bin");
writeFileSync(file, randomBytes(mib * 1024 * 1024));
const stalls = [];
try {
  for (let run = 0; run < runs; run++) {
    await app.execute(
      `window.__read = null;
       window.__ZUDODURE__.invoke("plugin:fs|read_file", { path: arguments[0] })
         .then((b) => (window.__read = b.length), (e) => (window.__read = String(e)));`,
      [file],
    );
    // Only the rectangle while the read runs: a script would wait for the page, which is busy parsing.
    let slowest = 0;
    const end = performance.now() + windowMs;
    while (performance.now() < end) {
      const started = performance.now();
      await app.rect();
      slowest = Math.max(slowest, performance.now() - started);
    }
    const read = await app.execute("return window.__read;");
    if (read !== mib * 1024 * 1024) throw new Error(`the read answered ${read}`);
    stalls.push(Math.round(slowest));
  }
} finally {
  await app.close();
  x.stop();
  rmSync(file, { force: true });
}
stalls.sort((a, b) => a - b);
console.log(JSON.stringify({ mib, runs, stalls_ms: stalls, median_ms: stalls[Math.floor(stalls.length / 2)] }));
