// The real executable under Xvfb: window, bridge, second launch and exit.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchApp, makeDirs, runBinary, startXvfb, waitFor } from "./harness.mjs";

// A killed process whose parent is gone may linger as a zombie until it is reaped: that counts as ended.
function running(pid) {
  try {
    return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

describe("desktop shell", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("opens one window at 1280x800 that cannot shrink below 900x600", async () => {
    const app = await launchApp({ display: x.display });
    try {
      assert.equal(await app.title(), "Zideve AI Dashboard");
      const rect = await app.rect();
      assert.deepEqual([rect.width, rect.height], [1280, 800]);
      const shrunk = await app.setRect({ width: 640, height: 400 });
      assert.deepEqual([shrunk.width, shrunk.height], [900, 600]);
      assert.equal((await app.windowHandles()).length, 1);
    } finally {
      await app.close();
    }
  });

  test("the bridge answers own and service commands and rejects unknown names", async () => {
    const app = await launchApp({ display: x.display });
    try {
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "0.2.13" });
      const cases = ["no_such_command", "Detect_node", "detect_node ", "plugin:nothing|here"];
      for (const name of cases) {
        const answer = await app.invoke(name);
        assert.ok(answer.error, `${name} must be rejected`);
        assert.match(answer.error, /not found|not allowed/);
      }
    } finally {
      await app.close();
    }
  });

  test("a second launch hands over to the running instance and exits", async () => {
    const dirs = makeDirs();
    const app = await launchApp({ display: x.display, dirs });
    try {
      const second = runBinary({ display: x.display, dirs, args: ["--anything", "zudodure://oauth/ignored"] });
      const { code } = await second.exited;
      assert.equal(code, 0);
      assert.equal((await app.windowHandles()).length, 1);
      assert.equal(await app.title(), "Zideve AI Dashboard");
    } finally {
      await app.close();
    }
  });

  test("quitting kills every registered daemon without waiting for them", async () => {
    const app = await launchApp({ display: x.display });
    const ids = ["agent-one", "agent.two"];
    for (const agentId of ids) {
      const answer = await app.invoke("start_agent_daemon", { agentId });
      assert.ok(answer.ok, JSON.stringify(answer));
      assert.equal(answer.ok.running, true);
    }
    // Fire and forget: the process ends while the call is under way.
    await app.execute(
      "setTimeout(() => window.__ZUDODURE__.invoke('plugin:process|exit', { code: 0 }), 50); return true;",
    );
    const stopped = await waitFor(
      () => {
        const lines = [...app.log.matchAll(/\[daemon:([^\]]+)\] stopping \(pid (\d+)\)/g)];
        return lines.length >= 2 && lines;
      },
      { what: "the stopping lines" },
    );
    assert.deepEqual(stopped.map((m) => m[1]).sort(), ["agent-one", "agent_two"]);
    for (const [, , pid] of stopped) await waitFor(() => !running(Number(pid)), { what: `daemon ${pid} to end` });
    await app.close();
  });
});

describe("local agent daemon through the bridge", () => {
  let x;
  before(async () => (x = await startXvfb()));
  after(() => x.stop());

  test("start, query and stop the stand-in daemon; bad arguments name the key and the command", async () => {
    const app = await launchApp({ display: x.display });
    try {
      const started = await app.invoke("start_agent_daemon", { agentId: "bridge-agent" });
      assert.equal(started.ok.running, true);
      assert.match(started.ok.url, /^ws:\/\/127\.0\.0\.1:\d+\/ws$/);
      const again = await app.invoke("start_agent_daemon", { agentId: "bridge-agent" });
      assert.deepEqual(again.ok, started.ok);

      const queried = await app.invoke("get_agent_daemon", { agentId: "bridge-agent" });
      assert.deepEqual(queried.ok, started.ok);

      assert.deepEqual(await app.invoke("stop_agent_daemon", { agentId: "bridge-agent" }), { ok: null });
      const [, pid] = await waitFor(() => app.log.match(/\[daemon:bridge-agent\] stopping \(pid (\d+)\)/), {
        what: "the stopping line",
      });
      await waitFor(() => !running(Number(pid)), { what: "the daemon to end" });

      const missing = await app.invoke("start_agent_daemon", {});
      assert.match(missing.error, /agentId/);
      assert.match(missing.error, /start_agent_daemon/);
      const wrongType = await app.invoke("set_browser_headless", { agentId: "bridge-agent", headless: "yes" });
      assert.match(wrongType.error, /headless/);
    } finally {
      await app.close();
    }
  });
});
