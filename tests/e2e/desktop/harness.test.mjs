// The harness itself (no application needed): a file whose program leaves a process behind fails, whether
// its test closed the program and looked away or left it open, and the process is ended with the file.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { makeDirs, processRunning } from "./harness.mjs";

const fixture = join(import.meta.dirname, "fixtures/leftover.mjs");

/** Runs the fixture as a test file of its own; answers its exit status and output. */
function runFixture(program, close) {
  const env = { ...process.env, LEFTOVER_PROGRAM: program, LEFTOVER_CLOSE: close };
  delete env.NODE_TEST_CONTEXT; // a test runner of its own, not a child of this one
  const child = spawn(process.execPath, ["--test", fixture], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  return new Promise((ok) => child.once("exit", (code) => ok({ code, output })));
}

/** A shell script with a child; at SIGTERM it ends, and with it its child unless it `leaves` it behind. */
function program(leaves) {
  const path = join(makeDirs().root, "program");
  const end = leaves ? "exec sleep 600" : "trap 'kill $!; exit 0' TERM\nwait";
  writeFileSync(path, `#!/bin/sh\nsleep 600 &\n${end}\n`);
  chmodSync(path, 0o755);
  return path;
}

describe("the desktop harness", { concurrency: true }, () => {
  for (const close of ["close", "open"]) {
    test(`fails a file whose program left a process behind (${close})`, { timeout: 300_000 }, async () => {
      const { code, output } = await runFixture(program(true), close);
      assert.notEqual(code, 0, output);
      const named = /processes outlived the application that started them: (\d+) \(sleep 600\)/.exec(output);
      assert.ok(named, output);
      assert.equal(processRunning(Number(named[1])), false, "the file ends what outlived its program");
      assert.match(output, /the file's own cleanup ran/);
    });
  }

  test("passes a file whose program ended with all it started", { timeout: 300_000 }, async () => {
    const { code, output } = await runFixture(program(false), "open");
    assert.equal(code, 0, output);
    assert.match(output, /the file's own cleanup ran/);
  });
});
