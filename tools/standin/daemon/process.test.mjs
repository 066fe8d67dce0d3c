// The daemon as the application runs it: command line, configuration, health probe and lifetime.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { after, describe } from "node:test";
import { it, settlesWithin, spawnDaemon, TOKEN, writeConfig } from "./testkit.mjs";

const children = [];
function start(args, options) {
  const d = spawnDaemon(args, options);
  children.push(d.child);
  return d;
}
after(() => {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
});

const goodConfig = () => writeConfig({ host: "127.0.0.1", port: 0, auth_token: TOKEN });

/** Sends the native health probe's exact bytes and reads until the daemon closes the connection. */
function probe(port) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, "127.0.0.1");
    let text = "";
    socket.setEncoding("utf8");
    socket.on("connect", () =>
      socket.write(`GET /health HTTP/1.0\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`),
    );
    socket.on("data", (d) => (text += d));
    socket.on("end", () => resolve(text));
    socket.on("error", reject);
  });
}

describe("serve", () => {
  it("prints one line when listening and answers the raw HTTP/1.0 health probe, then closes", async () => {
    const d = start(["serve", "--config", goodConfig()]);
    const { host, port } = await d.listening;
    assert.equal(host, "127.0.0.1");
    assert.ok(port > 0);
    const reply = await probe(port);
    assert.match(reply, /^HTTP\/1\.[01] 200 /);
    assert.ok(reply.includes('"status"'));
    assert.equal(d.output().stdout.match(/listening on/g).length, 1);
  });

  it("listens on the configured port", async () => {
    const free = await new Promise((resolve) => {
      const s = createServer().listen(0, "127.0.0.1", () => {
        const { port } = s.address();
        s.close(() => resolve(port));
      });
    });
    const d = start(["serve", "--config", writeConfig({ host: "127.0.0.1", port: free, auth_token: TOKEN })]);
    assert.deepEqual(await d.listening, { host: "127.0.0.1", port: free });
  });

  it("a port held by another listener ends the daemon with an error", async () => {
    const holder = createServer();
    await new Promise((r) => holder.listen(0, "127.0.0.1", r));
    try {
      const d = start(["serve", "--config", writeConfig({ port: holder.address().port, auth_token: TOKEN })]);
      const result = await d.exited;
      assert.equal(result.code, 1);
      assert.match(result.stderr, /cannot listen on 127\.0\.0\.1:\d+: .*EADDRINUSE/);
    } finally {
      holder.close();
    }
  });

  const refusals = [
    { name: "no command", args: [], code: 2, message: /usage: zudodure-daemon serve --config PATH/ },
    { name: "no config path", args: ["serve", "--config"], code: 2, message: /usage/ },
    { name: "unknown option", args: ["serve", "--config", "x.json", "--verbose"], code: 2, message: /usage/ },
    {
      name: "missing file",
      args: ["serve", "--config", "/nonexistent/agent.config.json"],
      code: 1,
      message: /cannot use .*ENOENT/,
    },
    { name: "not JSON", config: "{ nope", code: 1, message: /cannot use .*JSON/ },
    { name: "empty token", config: { port: 0, auth_token: "" }, code: 1, message: /daemon\.auth_token is missing/ },
    {
      name: "port out of range",
      config: { port: 70000, auth_token: TOKEN },
      code: 1,
      message: /daemon\.port is not a port number/,
    },
  ];
  for (const { name, args, config, code, message } of refusals) {
    it(`refuses to start: ${name}`, async () => {
      const d = start(args ?? ["serve", "--config", writeConfig(config)]);
      const result = await d.exited;
      assert.equal(result.code, code);
      assert.match(result.stderr, message);
      assert.doesNotMatch(result.stdout, /listening/);
    });
  }
});

describe("lifetime", () => {
  it("exits when its standard input reaches end of file", async () => {
    const d = start(["serve", "--config", goodConfig()]);
    await d.listening;
    d.child.stdin.end();
    const result = await d.exited;
    assert.equal(result.code, 0);
    assert.match(result.stdout, /standard input closed, exiting/);
  });

  it("exits when the parent process named in the environment is gone", async () => {
    const parent = spawn("sleep", ["60"], { stdio: "ignore" });
    children.push(parent);
    const d = start(["serve", "--config", goodConfig()], {
      env: { ZUDODURE_EXIT_WITH_PARENT_PID: String(parent.pid) },
    });
    await d.listening;
    // Still there while the parent lives (the poll runs every half second).
    assert.equal(await settlesWithin(d.exited, 1200), false);
    parent.kill("SIGKILL");
    const result = await d.exited;
    assert.equal(result.code, 0);
    assert.match(result.stdout, new RegExp(`parent process ${parent.pid} is gone, exiting`));
  });

  it("with ZUDODURE_STANDIN_IGNORE_APP=1 it outlives its input and starts long-lived children on request", async () => {
    const d = start(["serve", "--config", goodConfig()], { env: { ZUDODURE_STANDIN_IGNORE_APP: "1" } });
    const { port } = await d.listening;
    d.child.stdin.end();
    assert.equal(await settlesWithin(d.exited, 800), false);
    const startChild = async (query = "") => {
      const response = await fetch(`http://127.0.0.1:${port}/__control/child${query}`, { method: "POST" });
      return response.json();
    };
    const { pid, daemon_pid, parent_pid } = await startChild();
    assert.equal(daemon_pid, d.child.pid);
    assert.equal(parent_pid, process.pid);
    // One that starts a session of its own, as a tool server that daemonises does.
    const own = await startChild("?session=own");
    const sessionOf = (p) =>
      Number(
        readFileSync(`/proc/${p}/stat`, "utf8")
          .replace(/^.*\) /s, "")
          .split(" ")[3],
      );
    try {
      assert.equal(sessionOf(own.pid), own.pid);
      assert.equal(sessionOf(pid), sessionOf(process.pid));
      process.kill(pid, "SIGTERM"); // ignored: only a kill ends it
      process.kill(own.pid, "SIGTERM");
      await new Promise((r) => setTimeout(r, 200));
      assert.doesNotThrow(() => process.kill(pid, 0));
      assert.doesNotThrow(() => process.kill(own.pid, 0));
    } finally {
      d.child.kill("SIGKILL");
      process.kill(pid, "SIGKILL");
      process.kill(own.pid, "SIGKILL");
    }
  });

  it("standard input that is not a pipe (a background job's /dev/null) does not end it", async () => {
    const d = start(["serve", "--config", goodConfig()], { stdin: "ignore" });
    const { port } = await d.listening;
    assert.equal(await settlesWithin(d.exited, 800), false);
    assert.ok((await probe(port)).includes('"status"'));
  });
});
