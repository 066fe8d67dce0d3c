// The shell's promises about who reaches the bridge and about input that must not bring the application
// down, replayed on the real executable: other pages never take the window, frames of other origins do
// not load and no frame reaches the message handler, the page runs under its content-security policy,
// deep and malformed calls, links that are not UTF-8, a 1 MiB address and odd files are answered, and the
// single-instance guard outlives clients that stall and a hand-over that is too large.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import {
  answerDialog,
  binary,
  fakeOpener,
  findButton,
  launchApp,
  makeDirs,
  processRunning,
  processesMentioning,
  runBinary,
  signIn,
  startStandinGateway,
  startXvfb,
  storedDaemonBase,
  untilChatConnected,
  waitFor,
} from "./harness.mjs";

/** A page of another origin on loopback that records every request it gets. */
async function foreignServer() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><title>elsewhere</title><p>elsewhere");
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() };
}

/** Starts recording the page's content-security-policy violations in `window.__violations`. */
const recordViolations = (app) =>
  app.execute(`window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push({ directive: e.violatedDirective, blocked: e.blockedURI }));`);
const violations = (app) => app.execute("return window.__violations;");

/** A shell script that runs the executable with its own arguments and one more given as raw bytes. */
function launcherWithRawArgument(bytes) {
  const dir = mkdtempSync(join(tmpdir(), "zd-raw-arg-"));
  const argument = join(dir, "argument");
  writeFileSync(argument, bytes);
  const script = join(dir, "launch.sh");
  writeFileSync(script, `#!/bin/sh\nexec '${binary}' "$@" "$(cat '${argument}')"\n`, { mode: 0o755 });
  return { script, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

describe("the bridge and its input on the real executable", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("the window stays on the application's page: other addresses load nowhere, a clicked link opens the browser", async () => {
    const foreign = await foreignServer();
    const opener = fakeOpener();
    const app = await launchApp({ display: x.display, env: opener.env });
    const file = join(app.dirs.root, "page.html");
    writeFileSync(file, "<!doctype html><title>elsewhere</title>");
    try {
      const start = await app.url();
      await app.setTimeouts({ pageLoad: 2000 }); // the driver would wait for a page that never comes
      for (const url of [`${foreign.url}/moved`, "data:text/html,<title>elsewhere</title>", `file://${file}`]) {
        await app.navigate(url).catch(() => {});
        await app.execute("location.href = arguments[0];", [url]);
        await app.execute("window.open(arguments[0]);", [url]);
        await sleep(400);
        assert.equal(await app.url(), start, url);
        assert.notEqual(await app.title(), "elsewhere", url);
      }
      // What the page itself tries goes nowhere, not even to the browser.
      assert.deepEqual(opener.opened(), []);

      // A web link the user clicks opens in the browser; the window stays.
      await app.execute(
        `const a = document.createElement("a");
        a.id = "probe-link"; a.href = arguments[0]; a.textContent = "a link";
        a.style.cssText = "position:fixed;left:0;top:0;z-index:99999;font-size:40px;background:#fff";
        document.body.appendChild(a);`,
        [`${foreign.url}/clicked`],
      );
      await app.click(await app.find("#probe-link"));
      await waitFor(() => opener.opened().length === 1, { what: "the browser" });
      assert.deepEqual(opener.opened(), [`${foreign.url}/clicked`]);
      assert.equal(await app.url(), start);
      assert.deepEqual(foreign.requests, []);
      assert.equal(typeof (await app.invoke("plugin:app|name")).ok, "string");
    } finally {
      await app.close();
      foreign.close();
    }
  });

  test("a frame of another origin does not load, and no frame nor page script reaches the message handler", async () => {
    const foreign = await foreignServer();
    const app = await launchApp({ display: x.display });
    try {
      // The page's own scripts hold only the bridge object, not the handler behind it.
      assert.deepEqual(
        await app.execute(`return [typeof window.__ZUDODURE__, !!(window.webkit && window.webkit.messageHandlers &&
          window.webkit.messageHandlers.zudodure)];`),
        ["object", false],
      );
      await recordViolations(app);
      await app.execute(
        `for (const [id, attributes] of arguments[0]) {
          const frame = document.createElement("iframe");
          frame.id = id;
          for (const [name, value] of Object.entries(attributes)) frame.setAttribute(name, value);
          document.body.appendChild(frame);
        }`,
        [
          [
            ["foreign", { src: `${foreign.url}/framed` }],
            ["sandboxed", { sandbox: "allow-scripts", srcdoc: "<p>sandboxed</p>" }],
            ["own", { srcdoc: "<p>own</p>" }],
          ],
        ],
      );
      await sleep(1000);
      assert.deepEqual(foreign.requests, []);
      assert.ok(
        (await violations(app)).some((v) => v.directive === "frame-src"),
        JSON.stringify(await violations(app)),
      );

      const inside = `let parentReached;
        try { parent.document.dispatchEvent(new CustomEvent("zudodure:call", { detail: "1\\n{}" })); parentReached = true; }
        catch { parentReached = false; }
        return { bridge: typeof window.__ZUDODURE__,
                 handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudodure),
                 parentReached };`;
      for (const [id, parentReached] of [
        ["sandboxed", false],
        ["own", true],
      ]) {
        await app.switchToFrame(await app.find(`#${id}`));
        try {
          assert.deepEqual(await app.execute(inside), { bridge: "undefined", handler: false, parentReached }, id);
        } finally {
          await app.switchToTop();
        }
      }
      assert.equal(typeof (await app.invoke("plugin:app|name")).ok, "string");
    } finally {
      await app.close();
      foreign.close();
    }
  });

  test("the page runs under its content-security policy and the application's pages need nothing beyond it", async () => {
    const gateway = await startStandinGateway();
    const app = await launchApp({ display: x.display });
    try {
      const policy = await app.executeAsync(`const done = arguments[0];
        fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done(String(e)));`);
      assert.match(policy, /default-src 'none'/);
      assert.match(policy, /script-src 'self' [^;]*'sha256-/);
      assert.doesNotMatch(policy, /unsafe/);

      await recordViolations(app);
      // The document's own inline script runs again by its hash; any other inline script, eval and a
      // server that is neither a gateway nor on loopback are refused.
      const ran = await app.execute(`window.__ran = [];
        const own = document.createElement("script");
        own.textContent = [...document.querySelectorAll("head script:not([src])")][0].textContent;
        document.head.appendChild(own);
        const other = document.createElement("script");
        other.textContent = "window.__ran.push('injected')";
        document.head.appendChild(other);
        let evaluated;
        try { evaluated = eval("1 + 1"); } catch { evaluated = "refused"; }
        return [window.__ran, evaluated];`);
      assert.deepEqual(ran, [[], "refused"]);
      const far = await app.executeAsync(`const done = arguments[0];
        fetch("http://192.0.2.1/leak").then(() => done("fetched"), (e) => done("refused"));`);
      assert.equal(far, "refused");
      const seen = (await violations(app)).map((v) => v.directive).sort();
      assert.deepEqual(seen, ["connect-src", "script-src", "script-src-elem"], JSON.stringify(await violations(app)));

      // Signed in, every page of the rail draws without a violation.
      await signIn(app);
      await recordViolations(app);
      for (const label of [
        "Overview",
        "Channels",
        "Memory",
        "Files",
        "Tools",
        "Tasks",
        "Market",
        "Secrets",
        "Quests",
      ]) {
        await app.click(await findButton(app, label, '[data-testid="sidebar"]'));
        await sleep(700);
      }
      assert.deepEqual(await violations(app), []);
    } finally {
      await app.close();
      gateway.stop();
    }
  });

  test("a 1 MiB address is refused by the bridge, from a clicked link and from an agent's answer; the app and its daemon stay up", async () => {
    const gateway = await startStandinGateway();
    const opener = fakeOpener();
    const app = await launchApp({ display: x.display, env: { ...opener.env, ZUDODURE_STANDIN_STEP_MS: "0" } });
    try {
      await signIn(app);
      await untilChatConnected(app);
      const daemons = processesMentioning(app.dirs.data);
      assert.ok(daemons.length >= 1, "the local agent's daemon runs");
      const long = `https://long.example/${"a".repeat(1 << 20)}`;
      const refusal = `refused to open an address of ${long.length} bytes: at most 32768 bytes can be opened`;

      assert.deepEqual(await app.invoke("plugin:shell|open", { path: long }), { error: refusal });
      assert.deepEqual(await app.invoke("open_external", { url: long }), { error: refusal });

      // Links the user clicks in the page: one with target _blank goes through the shell's link script (its
      // refusal lands in the console), a plain one through the window's navigation rule (a line on stderr).
      await app.execute(
        `window.__refusals = [];
        const log = console.error;
        console.error = (...args) => { window.__refusals.push(args.map(String).join(" ")); log(...args); };
        for (const [id, target, top] of [["blank-link", "_blank", 0], ["plain-link", "", 60]]) {
          const a = document.createElement("a");
          a.id = id; a.href = arguments[0]; a.textContent = id;
          if (target) a.target = target;
          a.style.cssText = "position:fixed;left:0;top:" + top + "px;z-index:99999;font-size:40px;background:#fff";
          document.body.appendChild(a);
        }`,
        [long],
      );
      await app.click(await app.find("#blank-link"));
      await waitFor(() => app.execute("return window.__refusals.length > 0;"), { what: "the shell's refusal" });
      assert.deepEqual(await app.execute("return window.__refusals;"), [refusal]);
      await app.click(await app.find("#plain-link"));
      await waitFor(() => app.log.includes(refusal), { what: "the navigation's refusal on stderr" });
      await app.execute(`for (const id of ["blank-link", "plain-link"]) document.getElementById(id).remove();`);

      // A link in an agent's answer goes to open_external, refused as above. (An answer whose block is
      // longer than 100,000 characters is drawn as plain text, so the link there is 64 KiB.)
      const composer = '[data-testid="composer"] textarea';
      const send = async (text) => {
        await app.sendKeys(await app.find(composer), text);
        await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
      };
      const lastAnswer = `[...document.querySelectorAll('[data-testid="chat-panel"] .chat-bubble-agent')].at(-1)`;
      const answerLink = () =>
        app.execute(
          `return [...(${lastAnswer}?.querySelectorAll("a") ?? [])].find((a) => a.textContent === "the long page") ?? null;`,
        );
      const linked = `https://long.example/${"a".repeat(1 << 16)}`;
      await send("[scenario:long-link] 65536");
      const link = await waitFor(answerLink, { timeout: 30000, what: "the answer's long link" });
      assert.equal(await app.execute("return arguments[0].href.length;", [link]), linked.length);
      await app.click(link);
      await sleep(1000);
      // The 1 MiB address in an answer is shown as text, and nothing in it can be clicked.
      await send("[scenario:long-link] a long link");
      await waitFor(() => app.execute(`return ${lastAnswer}?.textContent.includes(arguments[0]) === true;`, [long]), {
        timeout: 30000,
        what: "the answer with the 1 MiB address",
      });
      assert.equal(await answerLink(), null);

      assert.deepEqual(opener.opened(), [], "nothing reached the browser");
      assert.equal(typeof (await app.invoke("plugin:app|name")).ok, "string");
      assert.ok(daemons.every(processRunning), "the daemon still runs");
      assert.deepEqual(processesMentioning(app.dirs.data).sort(), daemons.sort());
      const base = await storedDaemonBase(app);
      assert.equal((await fetch(`${base}/health`)).status, 200);
    } finally {
      await app.close();
      gateway.stop();
    }
  });

  test("deep, malformed and odd input is answered with an error and the application stays up", async () => {
    const app = await launchApp({ display: x.display });
    const dir = mkdtempSync(join(tmpdir(), "zd-odd-files-"));
    try {
      // Calls written by hand, past the page's own bridge: 30,000 levels deep, and not JSON at all.
      const deep = `{"cmd":"plugin:store|set","args":{"path":"deep.json","key":"k","value":${"[".repeat(30000)}${"]".repeat(30000)}}}`;
      const replies = await app.executeAsync(
        `const [calls, done] = arguments;
        const replies = {};
        document.addEventListener("zudodure:reply", (e) => {
          const cut = e.detail.indexOf("\\n");
          const id = e.detail.slice(0, cut);
          if (calls.some(([mine]) => mine === id)) replies[id] = e.detail.slice(cut + 1);
          if (Object.keys(replies).length === calls.length) done(replies);
        });
        for (const [id, text] of calls)
          document.dispatchEvent(new CustomEvent("zudodure:call", { detail: id + "\\n" + text, cancelable: true }));`,
        [
          [
            ["deep", deep],
            ["text", "not json"],
            ["list", "[1,2]"],
          ],
        ],
      );
      assert.deepEqual(replies, {
        deep: "0malformed command message: its arguments are nested more than 127 levels deep",
        text: "0malformed command message",
        list: "0malformed command message",
      });
      // Through the page's bridge as well, an exit with a code that is not a number is refused.
      assert.ok((await app.invoke("plugin:process|exit", { code: "x" })).error);

      // Files: a FIFO and a device answer at once, eight times over, and a file over the limit is refused.
      const fifo = join(dir, "fifo");
      execFileSync("mkfifo", [fifo]);
      const large = join(dir, "large.bin");
      writeFileSync(large, "");
      truncateSync(large, 33 * 1024 * 1024);
      const reads = await Promise.all([
        ...Array.from({ length: 8 }, () => app.invoke("plugin:fs|read_file", { path: fifo })),
        app.invoke("plugin:fs|read_file", { path: "/dev/zero" }),
        app.invoke("plugin:fs|read_file", { path: large }),
      ]);
      for (const read of reads.slice(0, 8)) assert.deepEqual(read, { error: `${fifo} is not a regular file` });
      assert.deepEqual(reads[8], { error: "/dev/zero is not a regular file" });
      assert.deepEqual(reads[9], { error: `${large} is larger than 32 MiB: only files up to 32 MiB can be read` });
      // The command pool is free: the own commands answer at once.
      assert.equal(typeof (await app.invoke("plugin:app|version")).ok, "string");
      assert.ok("ok" in (await app.invoke("detect_node")));
    } finally {
      await app.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  // Answers of 1 MiB and more are fetched by the bridge from the shell a piece at a time.
  test("a large answer reaches the page whole", async () => {
    const app = await launchApp({ display: x.display });
    const dir = mkdtempSync(join(tmpdir(), "zd-large-file-"));
    try {
      const file = join(dir, "large.bin");
      const bytes = Buffer.alloc(3 * 1024 * 1024 + 7, 0).map((_, i) => (i * 7 + (i >> 10)) % 256);
      writeFileSync(file, bytes);
      const seen = await app.executeAsync(
        `const [path, done] = arguments;
        window.__ZUDODURE__.invoke("plugin:fs|read_file", { path }).then(
          (b) => { let sum = 0; for (let i = 0; i < b.length; i++) sum = (sum * 31 + b[i]) >>> 0; done({ length: b.length, sum }); },
          (e) => done({ error: String(e) }));`,
        [file],
      );
      let sum = 0;
      for (const b of bytes) sum = (sum * 31 + b) >>> 0;
      assert.deepEqual(seen, { length: bytes.length, sum });
    } finally {
      await app.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("a link that is not UTF-8 reaches the page with replacement characters, at the first launch and later", async () => {
    const dirs = makeDirs();
    const raw = (text) => Buffer.concat([Buffer.from(text), Buffer.from([0xff, 0xfe])]);
    const first = launcherWithRawArgument(raw("zudodure://first?x="));
    const second = launcherWithRawArgument(raw("zudodure://second?x="));
    const app = await launchApp({ display: x.display, dirs, executable: first.script });
    try {
      assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: ["zudodure://first?x=\uFFFD\uFFFD"] });
      const later = runBinary({ display: x.display, dirs, executable: second.script });
      assert.deepEqual(await later.exited, { code: 0, signal: null }, later.log);
      await waitFor(
        async () => (await app.invoke("plugin:deep-link|get_current")).ok?.[0]?.startsWith("zudodure://second"),
        {
          what: "the second launch's link",
        },
      );
      assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: ["zudodure://second?x=\uFFFD\uFFFD"] });
    } finally {
      await app.close();
      first.remove();
      second.remove();
    }
  });

  test("a chosen file whose name is not UTF-8 comes back with replacement characters", async () => {
    // File names read as Latin-1, so the name typed in the dialog is stored as the byte 0xE9.
    const app = await launchApp({ display: x.display, env: { G_FILENAME_ENCODING: "ISO-8859-1" } });
    try {
      const dir = join(app.dirs.root, "odd");
      mkdirSync(dir);
      writeFileSync(Buffer.from(`${dir}/caf\xe9.txt`, "latin1"), "x");
      // é gets a key of its own: xdotool otherwise binds a spare key for the moment of the press, and GTK
      // may read the press before the new binding, losing the letter.
      execFileSync("xmodmap", ["-display", x.display, "-e", "keycode 255 = eacute"]);
      const title = "Attach a file";
      const open = () =>
        app.executeAsync(
          `const [title, done] = arguments;
          window.__ZUDODURE__.invoke("plugin:dialog|open", { title }).then(done, (e) => done({ error: String(e) }));`,
          [title],
        );
      // On a busy machine the location bar's completion can race the typed keys and leave a name the
      // dialog will not accept: the dialog is then cancelled (answering null) and the name typed again.
      for (let attempt = 1; ; attempt++) {
        const chosen = open();
        chosen.catch(() => {}); // awaited below, after the dialog is answered
        try {
          await answerDialog(
            x.display,
            title,
            [],
            ["ctrl+l", { type: `${dir}/caf` }, "eacute", { type: ".txt" }, "Return"],
          );
        } catch (error) {
          if (attempt === 3) throw error;
          await answerDialog(x.display, title, [], ["Escape"]);
          assert.equal(await chosen, null);
          continue;
        }
        assert.equal(await chosen, `${dir}/caf\uFFFD.txt`);
        break;
      }
      assert.equal(typeof (await app.invoke("plugin:app|name")).ok, "string");
    } finally {
      await app.close();
    }
  });

  test("the single-instance guard outlives clients that stall and a hand-over that is too large", async () => {
    const dirs = makeDirs();
    const app = await launchApp({ display: x.display, dirs });
    const identifier = (await app.invoke("plugin:app|identifier")).ok;
    const socketPath = join(dirs.runtime, `${identifier}.sock`);
    const connected = async () => {
      const client = connect(socketPath);
      await new Promise((ok, fail) => client.once("connect", ok).once("error", fail));
      client.on("error", () => {});
      return client;
    };
    // Three clients that send nothing, and one that sends a byte every 1.5 s.
    const stalled = await Promise.all([connected(), connected(), connected(), connected()]);
    const trickle = setInterval(() => stalled[3].write("{"), 1500);
    try {
      const later = runBinary({ display: x.display, dirs, args: ["zudodure://after-stalled-clients"] });
      assert.deepEqual(await later.exited, { code: 0, signal: null }, later.log);
      assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: ["zudodure://after-stalled-clients"] });

      // Over 1 MiB: refused with a line of its own; no second instance, and the guard stays.
      const huge = Array.from({ length: 10 }, (_, i) => `--filler-${i}=${"x".repeat(110 * 1024)}`);
      const refused = runBinary({ display: x.display, dirs, args: huge });
      assert.deepEqual(await refused.exited, { code: 1, signal: null });
      assert.match(refused.log, /too large to hand over to the running instance/);
      assert.ok(existsSync(socketPath));
      const next = runBinary({ display: x.display, dirs, args: ["zudodure://after-the-large-one"] });
      assert.deepEqual(await next.exited, { code: 0, signal: null }, next.log);
      assert.deepEqual(await app.invoke("plugin:deep-link|get_current"), { ok: ["zudodure://after-the-large-one"] });
    } finally {
      clearInterval(trickle);
      for (const client of stalled) client.destroy();
      await app.close();
    }
  });
});
