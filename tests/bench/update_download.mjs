// The application's memory while it downloads and installs a large update: a copy of the test build,
// padded to SIZE MiB and signed, served from a local manifest server; the installed copy's resident memory
// (VmRSS) sampled every 50 ms from before the download to the end of the installation.
//
//   node tests/bench/update_download.mjs [BUILD_AUTO_BINARY] [SIZE_MIB]
//
// Needs Xvfb, WebKitWebDriver and minisign, as the desktop tests do.
import { execFileSync } from "node:child_process";
import { copyFileSync, createReadStream, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join, resolve } from "node:path";
import { launchApp, startXvfb } from "../e2e/desktop/harness.mjs";

const repo = resolve(import.meta.dirname, "../..");
const binary = resolve(process.argv[2] ?? join(repo, "build-auto/zudodure-dashboard"));
const sizeMiB = Number(process.argv[3] ?? 700);
const RUNNING = "0.2.13";
const NEWER = "0.2.14";

// On disk beside the build, not in a memory-backed temporary folder: the staged package is written there.
const work = mkdtempSync(join(repo, "build", "bench-update-"));
const rssKiB = (pid) => Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

try {
  // The package: the test build with the newer version string, padded; signed with a key made here.
  const image = readFileSync(binary);
  const at = image.indexOf(Buffer.from(`${RUNNING}\0`));
  Buffer.from(`${NEWER}\0`).copy(image, at);
  const packagePath = join(work, "package");
  writeFileSync(packagePath, image);
  execFileSync("truncate", ["-s", `${sizeMiB}M`, packagePath]);
  execFileSync("minisign", ["-G", "-W", "-p", join(work, "k.pub"), "-s", join(work, "k.sec")], { stdio: "ignore" });
  const comment = `timestamp:1765500000\tfile:zudodure-dashboard\tversion:${NEWER}`;
  execFileSync("minisign", ["-S", "-s", join(work, "k.sec"), "-m", packagePath, "-t", comment], { stdio: "ignore" });
  const signature = readFileSync(`${packagePath}.minisig`).toString("base64");
  const pubkey = readFileSync(join(work, "k.pub")).toString("base64");

  const server = createServer((req, res) => {
    if (req.url === "/latest.json") {
      const url = `http://127.0.0.1:${server.address().port}/pkg`;
      return res.end(JSON.stringify({ version: NEWER, platforms: { "linux-x86_64": { url, signature } } }));
    }
    res.writeHead(200, { "Content-Length": sizeMiB * 1024 * 1024 });
    createReadStream(packagePath).pipe(res);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));

  const installed = join(work, "installed", "zudodure-dashboard");
  mkdirSync(join(work, "installed"));
  copyFileSync(binary, installed);
  const x = await startXvfb();
  const app = await launchApp({
    display: x.display,
    executable: installed,
    env: {
      ZUDODURE_TEST_UPDATER_ENDPOINT: `http://127.0.0.1:${server.address().port}/latest.json`,
      ZUDODURE_TEST_UPDATER_PUBKEY: pubkey,
    },
  });
  try {
    const pid = Number(execFileSync("pgrep", ["-f", "-n", installed]).toString().trim());
    const checked = await app.invoke("plugin:updater|check");
    if (checked.ok?.version !== NEWER) throw new Error(`the check answered ${JSON.stringify(checked)}`);
    const before = rssKiB(pid);
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, rssKiB(pid))), 50);
    const started = Date.now();
    const done = await app.invoke("plugin:updater|download_and_install");
    clearInterval(sampler);
    const seconds = (Date.now() - started) / 1000;
    if (!("ok" in done)) throw new Error(`the installation answered ${JSON.stringify(done)}`);
    const mib = (kib) => (kib / 1024).toFixed(0);
    console.log(`package ${sizeMiB} MiB, downloaded, verified and installed in ${seconds.toFixed(1)} s`);
    console.log(`resident memory: ${mib(before)} MiB before, ${mib(peak)} MiB at most during the download`);
  } finally {
    await app.close();
    x.stop();
    server.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
