// The command line, the configuration reader and the lifetime helpers, one by one.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe } from "node:test";
import { parseServeArgs, readDaemonConfig, USAGE } from "./config.mjs";
import { parentPidFromEnv, processExists, watchParent } from "./lifetime.mjs";
import { it, until, writeConfig } from "./testkit.mjs";

describe("parseServeArgs", () => {
  it("takes serve --config PATH and nothing else", () => {
    assert.deepEqual(parseServeArgs(["serve", "--config", "/a/agent.config.json"]), {
      configPath: "/a/agent.config.json",
    });
    assert.deepEqual(parseServeArgs(["serve", "--config=/a b/c.json"]), { configPath: "/a b/c.json" });
    const refused = [
      [],
      ["run", "--config", "x"],
      ["serve"],
      ["serve", "--config"],
      ["serve", "--config", ""],
      ["serve", "--config", "a", "--config", "b"],
      ["serve", "x"],
    ];
    for (const argv of refused) {
      assert.throws(() => parseServeArgs(argv), { message: USAGE }, JSON.stringify(argv));
    }
  });
});

describe("readDaemonConfig", () => {
  it("reads host, port, token and the policies, with defaults for what is missing", async () => {
    const full = await readDaemonConfig(
      writeConfig({
        host: "127.0.0.2",
        port: 8765,
        auth_token: "t",
        shell_exec_policy: "allow",
        filesystem_access_policy: "deny",
        mcp_servers: [{ name: "p" }],
        gateway_url: "http://127.0.0.1:8787",
      }),
    );
    assert.deepEqual(full, {
      host: "127.0.0.2",
      port: 8765,
      token: "t",
      shellExecPolicy: "allow",
      filesystemAccessPolicy: "deny",
      mcpServers: [{ name: "p" }],
      gatewayUrl: "http://127.0.0.1:8787",
    });
    const bare = await readDaemonConfig(
      writeConfig({ port: 0, auth_token: "t", mcp_servers: "text", gateway_url: "file:///etc" }),
    );
    assert.deepEqual(bare, {
      host: "127.0.0.1",
      port: 0,
      token: "t",
      shellExecPolicy: "require_approval",
      filesystemAccessPolicy: "require_approval",
      mcpServers: [],
      gatewayUrl: null,
    });
  });

  it("refuses a document it cannot serve from", async () => {
    const cases = [
      ['{"daemon": []}', /"daemon" is not an object/],
      ["[]", /"daemon" is not an object/],
      ["null", /"daemon" is not an object/],
      [{ port: "8765", auth_token: "t" }, /daemon\.port/],
      [{ port: -1, auth_token: "t" }, /daemon\.port/],
      [{ port: 8765.5, auth_token: "t" }, /daemon\.port/],
      [{ port: 8765 }, /daemon\.auth_token/],
      [{ port: 8765, auth_token: 42 }, /daemon\.auth_token/],
    ];
    for (const [doc, message] of cases)
      await assert.rejects(readDaemonConfig(writeConfig(doc)), message, JSON.stringify(doc));
  });
});

describe("lifetime helpers", () => {
  it("parentPidFromEnv takes only a positive whole number", () => {
    const cases = [
      [undefined, null],
      ["", null],
      ["0", null],
      ["-5", null],
      ["12a", null],
      [" 12", null],
      ["99999999999999999999", null],
      ["4242", 4242],
    ];
    for (const [value, pid] of cases) {
      const env = value === undefined ? {} : { ZUDODURE_EXIT_WITH_PARENT_PID: value };
      assert.equal(parentPidFromEnv(env), pid, String(value));
    }
  });

  it("processExists sees this process and not a reaped one", async () => {
    assert.equal(processExists(process.pid), true);
    const { spawn } = await import("node:child_process");
    const child = spawn("true");
    await new Promise((r) => child.on("exit", r));
    assert.equal(processExists(child.pid), false);
  });

  it("processExists counts a zombie (ended, not yet reaped by its parent) as gone", async () => {
    const { spawn } = await import("node:child_process");
    // The shell starts a short sleep, then becomes a long sleep that never reaps it.
    const holder = spawn("sh", ["-c", "sleep 0.1 & echo $!; exec sleep 30"], { stdio: ["ignore", "pipe", "ignore"] });
    try {
      const zombie = Number(await new Promise((r) => holder.stdout.once("data", (d) => r(String(d).trim()))));
      // The short sleep ends when the machine lets it, and nothing reaps it after.
      await until(() => /\) Z /.test(readFileSync(`/proc/${zombie}/stat`, "utf8")), "the sleep to become a zombie");
      assert.equal(processExists(zombie), false);
      assert.equal(processExists(holder.pid), true);
    } finally {
      holder.kill("SIGKILL");
    }
  });

  it("watchParent calls back once, on the first poll that finds the process gone", async () => {
    const answers = [true, true, false, false];
    let polls = 0;
    let calls = 0;
    watchParent(1, () => calls++, { intervalMs: 5, exists: () => answers[polls++] });
    await until(() => calls > 0, "the callback");
    // Many more intervals: no second call and no further poll.
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(calls, 1);
    assert.equal(polls, 3);
  });
});
