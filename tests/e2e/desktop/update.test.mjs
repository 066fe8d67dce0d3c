// Self-update on the real executable: a copy of the test build is "installed" in a directory of the test's
// own; an update (the same build with another version baked in) is published on a local manifest server
// and signed with a key made here by minisign. The app finds it, downloads it with progress, verifies
// it, replaces the installed file and starts again from the installed path as the new version. A tampered
// package, an old release offered as a new one, a signature for another version, a signed file that is not
// a program (a script, a shared library) and plain http from another machine are refused and leave the
// installed executable as it was. A signed program that cannot start is replaced again by the version it
// replaced, which starts; so is one whose application was killed before its relaunch, and the version
// then put back says so and does not offer the update again; a download that stalls ends with the reason
// and may be tried again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { networkInterfaces } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";
import {
  binary,
  clickButton,
  launchApp,
  makeDirs,
  pageText,
  processRunning,
  startXvfb,
  untilText,
  waitFor,
  xdotool,
} from "./harness.mjs";

const RUNNING = "0.2.13";
const NEWER = "0.2.14";
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

/** The test build with another version string: same length, so nothing else in the file moves. */
function buildWithVersion(version) {
  const bytes = readFileSync(binary);
  const from = Buffer.from(`${RUNNING}\0`);
  const at = bytes.indexOf(from);
  assert.ok(at > 0 && bytes.indexOf(from, at + 1) < 0, "the version appears once in the test build");
  Buffer.from(`${version}\0`).copy(bytes, at);
  return bytes;
}

/**
 * A minisign key pair made for this run; answers the Base64 public key and a signer of byte strings, whose
 * trusted comment names the release's version as a publisher's does (tab-separated fields).
 */
function makeKey(dir) {
  mkdirSync(dir, { recursive: true });
  const pub = join(dir, "key.pub");
  const sec = join(dir, "key.sec");
  execFileSync("minisign", ["-G", "-W", "-p", pub, "-s", sec], { stdio: "ignore" });
  return {
    pubkey: readFileSync(pub).toString("base64"),
    sign(bytes, version) {
      const file = join(dir, "package");
      writeFileSync(file, bytes);
      const comment = `timestamp:1765500000\tfile:zudodure-dashboard\tversion:${version}`;
      execFileSync("minisign", ["-S", "-s", sec, "-m", file, "-t", comment], { stdio: "ignore" });
      return readFileSync(`${file}.minisig`).toString("base64");
    },
  };
}

/**
 * The update endpoint: the manifest at /dashboard/latest.json and the package at /pkg, sent in pieces with
 * a pause between them so a person (and this test) can watch the progress; or, `trickle`, a byte a second
 * for as long as the client listens.
 */
async function startManifestServer() {
  let release = null;
  let trickle = false;
  let manifestRequests = 0;
  let manifestAnswers = 0;
  const server = createServer(async (req, res) => {
    if (req.url === "/dashboard/latest.json") {
      manifestRequests++;
      res.on("finish", () => manifestAnswers++);
    }
    if (release === null) return res.writeHead(404).end();
    if (req.url === "/dashboard/latest.json") {
      res.writeHead(200, { "Content-Type": "application/json" });
      return res.end(JSON.stringify(release.manifest));
    }
    if (req.url !== "/pkg") return res.writeHead(404).end();
    const body = release.body;
    res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": body.length });
    if (trickle) {
      for (let at = 0; at < body.length && !res.destroyed; at++) {
        res.write(body.subarray(at, at + 1));
        await sleep(1000);
      }
      return res.end();
    }
    const piece = Math.ceil(body.length / 40);
    for (let at = 0; at < body.length; at += piece) {
      if (!res.write(body.subarray(at, at + piece))) await new Promise((ok) => res.once("drain", ok));
      await sleep(50);
    }
    res.end();
  });
  // One of this test's own ports, so parallel checkouts do not meet.
  let port = null;
  for (const candidate of [18831, 18832, 18833, 18834, 18835, 0]) {
    try {
      await new Promise((ok, fail) => {
        server.once("error", fail);
        server.listen(candidate, "127.0.0.1", ok);
      });
      port = server.address().port;
      break;
    } catch {
      // Taken; try the next one.
    }
  }
  const base = `http://127.0.0.1:${port}`;
  return {
    endpoint: `${base}/dashboard/latest.json`,
    manifestRequests: () => manifestRequests,
    manifestAnswers: () => manifestAnswers,
    trickle: (on) => (trickle = on),
    // `url`: where the manifest says the package is, when not on this server.
    publish(version, body, signature, url = `${base}/pkg`) {
      release = {
        body,
        manifest: {
          version,
          notes: "Faster start-up",
          pub_date: "2026-12-12T10:00:00Z",
          platforms: { "linux-x86_64": { url, signature } },
        },
      };
    },
    close: () => new Promise((ok) => server.close(ok)),
  };
}

/** An address of this machine that is not loopback (another machine's, as the app sees it), or a documentation address. */
function otherAddress() {
  const found = Object.values(networkInterfaces())
    .flat()
    .find((a) => a.family === "IPv4" && !a.internal);
  return found?.address ?? "192.0.2.1";
}

/** A shared library of this machine that the test build loads (zlib), as the dynamic loader finds it. */
function sharedLibrary() {
  const found = /libz\.so\.1 => (\S+)/.exec(execFileSync("ldd", [binary]).toString());
  assert.ok(found, "the test build loads zlib");
  return readFileSync(found[1]);
}

/** Installs a copy of the test build where the app may replace it; answers its path. */
function install(root) {
  const dir = join(root, "installed");
  mkdirSync(dir, { recursive: true });
  const path = join(dir, "zudodure-dashboard");
  copyFileSync(binary, path);
  chmodSync(path, 0o755);
  return path;
}

/** Processes running the executable at `path` (by their image, not their command line). */
function runningFrom(path) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path) found.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return found;
}

/** The visible windows of a process on the display. */
function windowsOf(display, pid) {
  try {
    return xdotool(display, "search", "--onlyvisible", "--pid", String(pid)).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

const bannerText = (app) =>
  app.execute(`return document.querySelector('[data-testid="update-banner"]')?.innerText ?? "";`);

describe("self-update on the desktop", () => {
  let x, server, key;
  const root = makeDirs().root;
  const started = [];

  before(async () => {
    [x, server] = await Promise.all([startXvfb(), startManifestServer()]);
    key = makeKey(join(root, "key"));
  });

  after(async () => {
    for (const app of started) await app.close().catch(() => {});
    for (const pid of started.flatMap((app) => runningFrom(app.installed))) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    }
    await server?.close();
    x?.stop();
  });

  async function launchInstalled(name, endpoint = server.endpoint, env = {}) {
    return launchAt(install(join(root, name)), endpoint, env);
  }

  async function launchAt(installed, endpoint = server.endpoint, env = {}) {
    const app = await launchApp({
      display: x.display,
      executable: installed,
      env: { ZUDODURE_TEST_UPDATER_ENDPOINT: endpoint, ZUDODURE_TEST_UPDATER_PUBKEY: key.pubkey, ...env },
    });
    app.installed = installed;
    started.push(app);
    return app;
  }

  test("a signed update is found, downloaded with progress, installed and started from the installed path", async () => {
    const newer = buildWithVersion(NEWER);
    server.publish(NEWER, newer, key.sign(newer, NEWER));
    const app = await launchInstalled("good");
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: RUNNING });
    const [pid] = runningFrom(app.installed);
    assert.ok(pid, "the app runs from its installed copy");

    // The silent check 3 s after start-up offers it.
    await untilText(app, `Update v${NEWER} is available.`, 15000);
    await clickButton(app, "Restart & update");

    const seen = [];
    await waitFor(
      async () => {
        const text = await bannerText(app).catch(() => "");
        const m = /Downloading update… (\d+)%/.exec(text);
        if (m) seen.push(Number(m[1]));
        return (
          text.includes("Update installed — restarting…") ||
          runningFrom(app.installed).length === 0 ||
          sha256(readFileSync(app.installed)) === sha256(newer)
        );
      },
      { timeout: 60000, interval: 50, what: "the download to end" },
    );
    assert.ok(
      seen.some((p) => p > 0 && p < 100),
      `progress was shown on the way: ${seen}`,
    );
    assert.ok(
      seen.every((p, i) => p <= 100 && (i === 0 || p >= seen[i - 1])),
      `progress only grows: ${seen}`,
    );

    // The installed file is the package, and the process that runs now is its image at the installed path.
    await waitFor(() => sha256(readFileSync(app.installed)) === sha256(newer), { what: "the installed package" });
    await waitFor(
      () => {
        const pids = runningFrom(app.installed);
        return pids.length === 1 && !readlinkSync(`/proc/${pids[0]}/exe`).endsWith("(deleted)");
      },
      { timeout: 20000, what: "the relaunched application" },
    );
    const [relaunched] = runningFrom(app.installed);
    const cmdline = readFileSync(`/proc/${relaunched}/cmdline`, "utf8").split("\0");
    assert.equal(cmdline[0], app.installed);
    // The replaced executable waited beside it until the new one had started; no temporary file is left.
    await waitFor(() => readdirSync(join(root, "good", "installed")).length === 1, {
      timeout: 20000,
      what: "only the installed executable beside it",
    });
    // Its image holds the new version, not the one it replaced.
    const image = readFileSync(`/proc/${relaunched}/exe`);
    assert.ok(image.includes(Buffer.from(`${NEWER}\0`)) && !image.includes(Buffer.from(`${RUNNING}\0`)));
    assert.equal(relaunched, pid, "the same process, started again by its installed path");
  });

  test("a signed program that cannot start gives way to the version it replaced, which starts again", async () => {
    // A program of this machine, as the updater accepts it, that ends at once.
    const failing = readFileSync("/bin/false");
    server.publish(NEWER, failing, key.sign(failing, NEWER));
    const app = await launchInstalled("cannot-start");
    const before = sha256(readFileSync(app.installed));
    const [pid] = runningFrom(app.installed);

    await untilText(app, `Update v${NEWER} is available.`, 15000);
    await clickButton(app, "Restart & update");
    await waitFor(() => !processRunning(pid), { timeout: 60000, what: "the relaunch into the new program" });

    // The replaced executable is back at its path, and runs: the same version, with its window open.
    await waitFor(
      () => {
        const pids = runningFrom(app.installed);
        return pids.length === 1 && sha256(readFileSync(app.installed)) === before;
      },
      { timeout: 30000, what: "the previous version to run again" },
    );
    const [again] = runningFrom(app.installed);
    const image = readFileSync(`/proc/${again}/exe`);
    assert.ok(image.includes(Buffer.from(`${RUNNING}\0`)) && !image.includes(Buffer.from(`${NEWER}\0`)));
    await waitFor(() => windowsOf(x.display, again).length > 0, { timeout: 30000, what: "its window" });
    await waitFor(() => readdirSync(join(root, "cannot-start", "installed")).length === 1, {
      what: "nothing but the installed executable beside it",
    });
  });

  test("an app killed between install and relaunch leaves the version it replaced, which says the update was undone", async () => {
    // A program of this machine, as the updater accepts it, that ends at once.
    const failing = readFileSync("/bin/false");
    server.publish(NEWER, failing, key.sign(failing, NEWER));
    const app = await launchInstalled("killed");
    const dir = join(root, "killed", "installed");
    const before = sha256(readFileSync(app.installed));
    const [pid] = runningFrom(app.installed);
    await waitFor(() => server.manifestRequests() > 0, { timeout: 15000, what: "the page's own check" });
    assert.equal((await app.invoke("plugin:updater|check")).ok?.version, NEWER);
    assert.deepEqual(await app.invoke("plugin:updater|download_and_install"), { ok: null });
    assert.equal(sha256(readFileSync(app.installed)), sha256(failing), "installed, not yet relaunched");

    process.kill(pid, "SIGKILL");
    await waitFor(() => !processRunning(pid), { timeout: 20000, what: "the killed application to end" });
    await app.close();
    // The version it replaced is back in place, with its mode; nothing was started, as nobody asked.
    await waitFor(() => sha256(readFileSync(app.installed)) === before, {
      timeout: 30000,
      what: "the previous version to be put back",
    });
    await waitFor(() => readdirSync(dir).sort().join() === ".zudodure-dashboard.undone,zudodure-dashboard", {
      timeout: 30000,
      what: "the note of the undone update beside it",
    });
    assert.equal(statSync(app.installed).mode & 0o7777, 0o755);
    assert.deepEqual(runningFrom(app.installed), []);

    // Started again, it runs, says the update was undone and does not offer that version again.
    const answered = server.manifestAnswers();
    const again = await launchAt(app.installed);
    assert.deepEqual(await again.invoke("plugin:app|version"), { ok: RUNNING });
    const notice = `⚠ Update v${NEWER} could not start and was undone.`;
    await untilText(again, notice, 30000);
    assert.deepEqual(readdirSync(dir), ["zudodure-dashboard"], "the note is read once");
    await waitFor(() => server.manifestAnswers() > answered, { timeout: 30000, what: "the page's own check" });
    // Were it offered, the offer would take the banner's place.
    await untilText(again, notice, 30000);
    assert.ok(!(await pageText(again)).includes(`Update v${NEWER} is available.`));
    await clickButton(again, "Dismiss");
    await waitFor(async () => !(await pageText(again)).includes("⚠"), { what: "the notice to go" });
  });

  test("a download that stalls ends with the reason, leaves nothing, and may be tried again", async () => {
    const newer = buildWithVersion(NEWER);
    server.publish(NEWER, newer, key.sign(newer, NEWER));
    // A window of 3 s instead of the product's 60 s; a byte a second is below 1 KiB in any of them.
    const app = await launchInstalled("stalled", server.endpoint, { ZUDODURE_TEST_UPDATER_STALL_SECONDS: "3" });
    const before = sha256(readFileSync(app.installed));
    await waitFor(() => server.manifestRequests() > 0, { timeout: 15000, what: "the page's own check" });
    assert.equal((await app.invoke("plugin:updater|check")).ok?.version, NEWER);

    server.trickle(true);
    try {
      const stalled = await Promise.race([
        app.invoke("plugin:updater|download_and_install"),
        sleep(25000).then(() => ({ error: "still downloading after 25 s" })),
      ]);
      assert.deepEqual(stalled, {
        error: `cannot download ${server.endpoint.replace("/dashboard/latest.json", "/pkg")}: less than 1 KiB arrived in 3 s`,
      });
    } finally {
      server.trickle(false);
    }
    assert.equal(sha256(readFileSync(app.installed)), before);
    assert.deepEqual(
      readdirSync(join(root, "stalled", "installed")),
      ["zudodure-dashboard"],
      "the partial file is gone",
    );

    // A later call is not told that an update is being installed: it downloads and installs.
    assert.deepEqual(await app.invoke("plugin:updater|download_and_install"), { ok: null });
    assert.equal(sha256(readFileSync(app.installed)), sha256(newer));
    // Installed and guarded, it is not installed over again before the relaunch.
    assert.deepEqual(await app.invoke("plugin:updater|download_and_install"), {
      error: "an update is installed already: restart the application to use it",
    });
    assert.equal(sha256(readFileSync(app.installed)), sha256(newer));
  });

  test("a tampered package is refused with the reason and the installed executable stays as it was", async () => {
    const newer = buildWithVersion(NEWER);
    const signature = key.sign(newer, NEWER);
    const tampered = Buffer.from(newer);
    tampered[tampered.length >> 1] ^= 0xff;
    server.publish(NEWER, tampered, signature);
    const app = await launchInstalled("tampered");
    const before = sha256(readFileSync(app.installed));
    const [pid] = runningFrom(app.installed);

    await untilText(app, `Update v${NEWER} is available.`, 15000);
    await clickButton(app, "Restart & update");
    await untilText(app, "⚠ the update's signature does not match the package", 60000);

    assert.equal(sha256(readFileSync(app.installed)), before);
    assert.deepEqual(readdirSync(join(root, "tampered", "installed")), ["zudodure-dashboard"]);
    assert.deepEqual(runningFrom(app.installed), [pid], "the app goes on running; nothing restarted");
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: RUNNING });
    // Dismissed, the banner goes; a later check offers the update again.
    await clickButton(app, "Dismiss");
    await waitFor(async () => !(await pageText(app)).includes("⚠"), { what: "the banner to go" });
  });

  test("an old release offered as new, another version's signature, a signed script or shared library and plain http from elsewhere are refused", async () => {
    const older = buildWithVersion("0.2.12");
    const newer = buildWithVersion(NEWER);
    const script = Buffer.from("#!/bin/sh\necho this is not the dashboard anymore >&2\n");
    const library = sharedLibrary();
    const elsewhere = `http://${otherAddress()}:9/pkg`;
    const refused = "the update is refused: ";
    const cases = [
      {
        name: "rollback",
        publish: () => server.publish(NEWER, older, key.sign(older, "0.2.12")),
        check: `${refused}it is offered as version ${NEWER} but signed as version 0.2.12`,
      },
      {
        name: "a signature for another version",
        publish: () => server.publish(NEWER, newer, key.sign(newer, "0.2.15")),
        check: `${refused}it is offered as version ${NEWER} but signed as version 0.2.15`,
      },
      {
        name: "a package over plain http from another machine",
        publish: () => server.publish(NEWER, newer, key.sign(newer, NEWER), elsewhere),
        check:
          `the update manifest, platform linux-x86_64: the update address ${elsewhere} is refused: ` +
          "plain http is accepted only on this machine (loopback); use https",
      },
      {
        name: "a signed script",
        publish: () => server.publish(NEWER, script, key.sign(script, NEWER)),
        install: "the update package is not a program (not an ELF executable)",
      },
      {
        // An ELF file of this machine like a program, but started it crashes at once.
        name: "a signed shared library",
        publish: () => server.publish(NEWER, library, key.sign(library, NEWER)),
        install: "the update package is a shared library, not a program",
      },
    ];
    const app = await launchInstalled("refused");
    const before = sha256(readFileSync(app.installed));
    const [pid] = runningFrom(app.installed);
    // The page's own check 3 s after start-up has been made, so it does not meet the cases below.
    await waitFor(() => server.manifestRequests() > 0, { timeout: 15000, what: "the page's own check" });
    await sleep(500);
    for (const c of cases) {
      c.publish();
      const checked = await app.invoke("plugin:updater|check");
      if (c.check) {
        assert.deepEqual(checked, { error: c.check }, c.name);
      } else {
        assert.equal(checked.ok?.version, NEWER, c.name);
        assert.deepEqual(await app.invoke("plugin:updater|download_and_install"), { error: c.install }, c.name);
      }
      assert.equal(sha256(readFileSync(app.installed)), before, c.name);
      assert.deepEqual(readdirSync(join(root, "refused", "installed")), ["zudodure-dashboard"], c.name);
    }
    assert.deepEqual(runningFrom(app.installed), [pid], "the app goes on running; nothing restarted");
  });

  test("an update endpoint over plain http on another machine is never asked", async () => {
    let asked = 0;
    const other = createServer((req, res) => {
      asked++;
      res.writeHead(404).end();
    });
    await new Promise((ok) => other.listen(0, "0.0.0.0", ok));
    const endpoint = `http://${otherAddress()}:${other.address().port}/dashboard/latest.json`;
    try {
      const app = await launchInstalled("plain-http", endpoint);
      const before = sha256(readFileSync(app.installed));
      assert.deepEqual(await app.invoke("plugin:updater|check"), {
        error: `the update address ${endpoint} is refused: plain http is accepted only on this machine (loopback); use https`,
      });
      assert.equal(asked, 0);
      assert.equal(sha256(readFileSync(app.installed)), before);
    } finally {
      await new Promise((ok) => other.close(ok));
    }
  });
});
