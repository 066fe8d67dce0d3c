import { afterEach, describe, expect, it, vi } from "vitest";
import { isDesktop } from "./bridge";
import {
  detectNode,
  openAgentFile,
  openExternal,
  openExternalOrThrow,
  removeAgentData,
  setBrowserHeadless,
  startAgentDaemon,
  startAgentDaemonOrThrow,
  stopAgentDaemon,
  whyAgentDaemonStopped,
} from "./commands";

const info = { url: "ws://127.0.0.1:40001/ws", token: "tok", running: true };

function installBridge(invoke: (cmd: string, args?: object) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  vi.stubGlobal("__ZUDODURE__", { invoke: spy });
  return spy;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Case = {
  name: string;
  call: () => Promise<unknown>;
  cmd: string;
  args: object | undefined;
  answer: unknown;
  ok: unknown;
  onFailure: unknown;
};

const cases: Case[] = [
  {
    name: "start",
    call: () => startAgentDaemon("a1"),
    cmd: "start_agent_daemon",
    args: { agentId: "a1" },
    answer: info,
    ok: info,
    onFailure: null,
  },
  {
    name: "stop",
    call: () => stopAgentDaemon("a1"),
    cmd: "stop_agent_daemon",
    args: { agentId: "a1" },
    answer: null,
    ok: undefined,
    onFailure: undefined,
  },
  {
    name: "headless",
    call: () => setBrowserHeadless("a1", true),
    cmd: "set_browser_headless",
    args: { agentId: "a1", headless: true },
    answer: info,
    ok: info,
    onFailure: null,
  },
  {
    name: "open external",
    call: () => openExternal("https://x.test/"),
    cmd: "open_external",
    args: { url: "https://x.test/" },
    answer: null,
    ok: undefined,
    onFailure: undefined,
  },
  {
    name: "detect node",
    call: () => detectNode(),
    cmd: "detect_node",
    args: undefined,
    answer: { npx_path: "/usr/bin/npx", version: "v20.1.0" },
    ok: { npxPath: "/usr/bin/npx", version: "v20.1.0" },
    onFailure: undefined,
  },
];

describe("inside the desktop shell", () => {
  it.each(cases)("$name passes its arguments and maps the answer", async ({ call, cmd, args, answer, ok }) => {
    const invoke = installBridge(async () => answer);
    expect(isDesktop()).toBe(true);
    await expect(call()).resolves.toEqual(ok);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith(cmd, args);
  });

  it.each(cases)("$name turns a failure into its quiet answer", async ({ call, onFailure }) => {
    installBridge(async () => {
      throw "only http(s) URLs may be opened";
    });
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await expect(call()).resolves.toBe(onFailure);
    expect(open).not.toHaveBeenCalled();
  });

  it("open_agent_file passes its arguments and lets the refusal through, for the link to show it", async () => {
    const invoke = installBridge(async () => null);
    await expect(openAgentFile("a1", "out/r.md")).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledWith("open_agent_file", { agentId: "a1", relPath: "out/r.md" });
    installBridge(async () => {
      throw "file not found: No such file or directory";
    });
    await expect(openAgentFile("a1", "gone.png")).rejects.toBe("file not found: No such file or directory");
  });

  it("remove_agent_data lets the native error text through", async () => {
    const invoke = installBridge(async () => {
      throw "invalid agent id";
    });
    await expect(removeAgentData("../x")).rejects.toBe("invalid agent id");
    expect(invoke).toHaveBeenCalledWith("remove_agent_data", { agentId: "../x" });
  });

  it("the reporting start lets the native error text through; the quiet one answers null", async () => {
    const invoke = installBridge(async () => {
      throw "spawn failed: No such file or directory";
    });
    await expect(startAgentDaemonOrThrow("a1")).rejects.toBe("spawn failed: No such file or directory");
    await expect(startAgentDaemon("a1")).resolves.toBeNull();
    expect(invoke.mock.calls).toEqual([
      ["start_agent_daemon", { agentId: "a1" }],
      ["start_agent_daemon", { agentId: "a1" }],
    ]);
    installBridge(async () => info);
    await expect(startAgentDaemonOrThrow("a1")).resolves.toEqual(info);
  });

  it("the reporting opener lets the refusal through; the quiet one swallows it", async () => {
    const invoke = installBridge(async () => {
      throw "only http(s) URLs may be opened";
    });
    await expect(openExternalOrThrow("file:///etc/passwd")).rejects.toBe("only http(s) URLs may be opened");
    await expect(openExternal("file:///etc/passwd")).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledTimes(2);
    installBridge(async () => null);
    await expect(openExternalOrThrow("https://x.test/")).resolves.toBeUndefined();
  });

  it("detect_node tells null (no runtime) from a runtime with an unreadable version", async () => {
    installBridge(async () => null);
    await expect(detectNode()).resolves.toBeNull();
    installBridge(async () => ({ npx_path: "/opt/npx", version: null }));
    await expect(detectNode()).resolves.toEqual({ npxPath: "/opt/npx", version: null });
  });

  it.each([
    ["a daemon that answers", async () => info, null],
    [
      "a daemon that ended",
      async () => {
        throw "the agent's daemon stopped (exit code 1); the last lines of its error output:\nboom";
      },
      "the agent's daemon stopped (exit code 1); the last lines of its error output:\nboom",
    ],
    [
      "no daemon",
      async () => {
        throw "agent daemon is not running";
      },
      null,
    ],
    [
      "a daemon that does not answer",
      async () => {
        throw "daemon did not become healthy in time";
      },
      null,
    ],
  ])("whyAgentDaemonStopped: %s", async (_name, answer, reason) => {
    const invoke = installBridge(answer);
    await expect(whyAgentDaemonStopped("a1")).resolves.toBe(reason);
    expect(invoke).toHaveBeenCalledWith("get_agent_daemon", { agentId: "a1" });
  });

  it("asks for the bridge afresh at every call", async () => {
    expect(isDesktop()).toBe(false);
    installBridge(async () => info);
    await expect(startAgentDaemon("a1")).resolves.toEqual(info);
    vi.unstubAllGlobals();
    await expect(startAgentDaemon("a1")).resolves.toBeNull();
  });
});

describe("in a plain browser", () => {
  it.each(cases.filter((c) => c.cmd !== "open_external"))(
    "$name answers at once without a call",
    async ({ call, onFailure }) => {
      const open = vi.spyOn(window, "open").mockReturnValue(null);
      expect(isDesktop()).toBe(false);
      await expect(call()).resolves.toBe(onFailure);
      expect(open).not.toHaveBeenCalled();
    },
  );

  it("remove_agent_data does nothing; the reporting start answers null; no daemon is known to have ended", async () => {
    await expect(removeAgentData("a1")).resolves.toBeUndefined();
    await expect(startAgentDaemonOrThrow("a1")).resolves.toBeNull();
    await expect(whyAgentDaemonStopped("a1")).resolves.toBeNull();
  });

  it("open_external opens a new window without an opener", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternal("https://example.test/a");
    expect(open).toHaveBeenCalledWith("https://example.test/a", "_blank", "noopener");
  });
});
