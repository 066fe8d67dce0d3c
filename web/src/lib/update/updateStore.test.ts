import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { downloadPercent, UPDATE_FAILED, useUpdateStore } from "./updateStore";
import { DOWNLOAD_PROGRESS_EVENT, type DownloadEvent } from "./updater";

/**
 * A fake shell updater: `check` answers `found`; `download_and_install` plays `events`, then settles; `undone`
 * answers the version undone since the last start.
 */
function fakeShell(opts: {
  found?: unknown;
  checkFails?: string;
  events?: DownloadEvent[];
  installFails?: string;
  undone?: unknown;
  undoneFails?: boolean;
}) {
  const listeners = new Map<string, (e: { event: string; payload: unknown }) => void>();
  const progress: number[] = [];
  const invoke = vi.fn(async (cmd: string) => {
    switch (cmd) {
      case "plugin:updater|check":
        if (opts.checkFails) throw opts.checkFails;
        return opts.found ?? null;
      case "plugin:updater|download_and_install":
        for (const payload of opts.events ?? []) {
          listeners.get(DOWNLOAD_PROGRESS_EVENT)?.({ event: DOWNLOAD_PROGRESS_EVENT, payload });
          progress.push(useUpdateStore.getState().progress);
        }
        if (opts.installFails !== undefined) throw opts.installFails;
        return null;
      case "plugin:process|restart":
        return null;
      case "plugin:updater|undone":
        if (opts.undoneFails) throw "unknown command";
        return opts.undone ?? null;
    }
    throw `unexpected ${cmd}`;
  });
  const listen = vi.fn(async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  });
  vi.stubGlobal("__ZUDODURE__", { invoke, listen });
  return { invoke, progress, listening: () => listeners.size };
}

const started = (contentLength: number | null): DownloadEvent => ({ event: "Started", data: { contentLength } });
const chunk = (chunkLength: number): DownloadEvent => ({ event: "Progress", data: { chunkLength } });
const FINISHED: DownloadEvent = { event: "Finished" };

// The shell has been asked about an undone update, and had none, unless a test says otherwise.
beforeEach(() =>
  useUpdateStore.setState({
    phase: "idle",
    progress: 0,
    newVersion: null,
    failure: null,
    checkFailure: null,
    undone: null,
    undoneNotice: false,
  }),
);
afterEach(() => vi.unstubAllGlobals());

describe("checkForUpdate", () => {
  it.each([
    { found: { version: "0.3.0", notes: "n" }, silent: true, phase: "available", newVersion: "0.3.0" },
    { found: null, silent: true, phase: "idle", newVersion: null },
    { found: null, silent: false, phase: "uptodate", newVersion: null },
    { checkFails: "endpoint unreachable", silent: true, phase: "error", newVersion: null },
    { checkFails: "manifest unreadable", silent: false, phase: "error", newVersion: null },
  ])("$found / $checkFails, silent $silent → $phase", async ({ silent, phase, newVersion, ...shell }) => {
    fakeShell(shell);
    await useUpdateStore.getState().checkForUpdate({ silent });
    // A failed check keeps why, for the Account menu; the banner's download failure stays empty.
    const checkFailure = shell.checkFails ?? null;
    expect(useUpdateStore.getState()).toMatchObject({ phase, newVersion, failure: null, checkFailure });
  });

  it("a new check and Later forget why the last check failed", async () => {
    fakeShell({ checkFails: "endpoint unreachable" });
    await useUpdateStore.getState().checkForUpdate();
    fakeShell({ found: null });
    await useUpdateStore.getState().checkForUpdate();
    expect(useUpdateStore.getState()).toMatchObject({ phase: "uptodate", checkFailure: null });
    useUpdateStore.setState({ phase: "error", checkFailure: "down" });
    useUpdateStore.getState().reset();
    expect(useUpdateStore.getState().checkFailure).toBeNull();
  });

  it("does nothing outside the shell, nor while a check or a download runs", async () => {
    await useUpdateStore.getState().checkForUpdate();
    expect(useUpdateStore.getState().phase).toBe("idle");

    const { invoke } = fakeShell({ found: null });
    for (const phase of ["checking", "downloading"] as const) {
      useUpdateStore.setState({ phase });
      await useUpdateStore.getState().checkForUpdate();
      expect(useUpdateStore.getState().phase).toBe(phase);
    }
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe("downloadAndRestart", () => {
  async function found(events: DownloadEvent[], installFails?: string) {
    const shell = fakeShell({ found: { version: "0.3.0" }, events, installFails });
    await useUpdateStore.getState().checkForUpdate();
    await useUpdateStore.getState().downloadAndRestart();
    return shell;
  }

  it("25, 25 and 50 bytes of 100 give 25, 50 and 100 %, then installs and restarts", async () => {
    const shell = await found([started(100), chunk(25), chunk(25), chunk(50), FINISHED]);
    expect(shell.progress).toEqual([0, 25, 50, 100, 100]);
    expect(useUpdateStore.getState().phase).toBe("ready");
    expect(shell.invoke.mock.calls.map((c) => c[0])).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(shell.listening()).toBe(0);
  });

  it("an unknown length shows 0 % until Finished", async () => {
    const shell = await found([started(null), chunk(500), chunk(500), FINISHED]);
    expect(shell.progress).toEqual([0, 0, 0, 100]);
  });

  it("more bytes than announced never pass 100 %", async () => {
    const shell = await found([started(100), chunk(80), chunk(80), chunk(80), FINISHED]);
    expect(shell.progress).toEqual([0, 80, 100, 100, 100]);
  });

  it("a refused package ends in error with the reason, restarts nothing and stops listening", async () => {
    const shell = await found([started(10), chunk(10), FINISHED], "signature verification failed");
    expect(useUpdateStore.getState()).toMatchObject({ phase: "error", failure: "signature verification failed" });
    expect(shell.invoke.mock.calls.map((c) => c[0])).not.toContain("plugin:process|restart");
    expect(shell.listening()).toBe(0);
  });

  it("a failure without a text still says the update failed; a new check forgets it", async () => {
    await found([], "");
    expect(useUpdateStore.getState().failure).toBe(UPDATE_FAILED);
    await useUpdateStore.getState().checkForUpdate();
    expect(useUpdateStore.getState()).toMatchObject({ phase: "available", failure: null });
  });

  it("does nothing without a pending update; Later keeps the pending one", async () => {
    const { invoke } = fakeShell({ found: null });
    await useUpdateStore.getState().checkForUpdate();
    await useUpdateStore.getState().downloadAndRestart();
    expect(useUpdateStore.getState().phase).toBe("uptodate");
    expect(invoke).toHaveBeenCalledTimes(1);

    const shell = fakeShell({ found: { version: "0.3.0" }, events: [FINISHED] });
    await useUpdateStore.getState().checkForUpdate();
    useUpdateStore.getState().reset();
    expect(useUpdateStore.getState()).toMatchObject({ phase: "idle", newVersion: null, progress: 0 });
    await useUpdateStore.getState().downloadAndRestart();
    expect(shell.invoke.mock.calls.map((c) => c[0])).toContain("plugin:updater|download_and_install");
  });
});

describe("an update that was undone", () => {
  it.each([
    { name: "the undone version", found: { version: "0.3.0" }, silent: true, phase: "idle", newVersion: null },
    {
      name: "the undone version, asked",
      found: { version: "0.3.0" },
      silent: false,
      phase: "uptodate",
      newVersion: null,
    },
    { name: "a later version", found: { version: "0.3.1" }, silent: true, phase: "available", newVersion: "0.3.1" },
  ])("a check that finds $name (silent $silent) → $phase", async ({ found, silent, phase, newVersion }) => {
    useUpdateStore.setState({ undone: undefined });
    const shell = fakeShell({ found, undone: "0.3.0" });
    await useUpdateStore.getState().checkForUpdate({ silent });
    expect(useUpdateStore.getState()).toMatchObject({ phase, newVersion, undone: "0.3.0", undoneNotice: true });
    // The undone version is never downloaded: there is no pending update for it.
    await useUpdateStore.getState().downloadAndRestart();
    const installs = shell.invoke.mock.calls.filter((c) => c[0] === "plugin:updater|download_and_install");
    expect(installs).toHaveLength(newVersion === null ? 0 : 1);
  });

  it("is asked once; dismissed, the notice goes and the version stays refused", async () => {
    useUpdateStore.setState({ undone: undefined });
    const shell = fakeShell({ found: { version: "0.3.0" }, undone: "0.3.0" });
    await useUpdateStore.getState().readUndone();
    useUpdateStore.getState().dismissUndone();
    await useUpdateStore.getState().checkForUpdate();
    expect(useUpdateStore.getState()).toMatchObject({ phase: "uptodate", undone: "0.3.0", undoneNotice: false });
    expect(shell.invoke.mock.calls.filter((c) => c[0] === "plugin:updater|undone")).toHaveLength(1);
  });

  it.each([
    { name: "none", shell: { undone: null } },
    { name: "not a text", shell: { undone: 3 } },
    { name: "a failed question", shell: { undoneFails: true } },
  ])("$name: no notice, and the update is offered", async ({ shell }) => {
    useUpdateStore.setState({ undone: undefined });
    fakeShell({ found: { version: "0.3.0" }, ...shell });
    await useUpdateStore.getState().checkForUpdate();
    expect(useUpdateStore.getState()).toMatchObject({ phase: "available", undone: null, undoneNotice: false });
  });
});

describe("downloadPercent", () => {
  it.each([
    [0, 0, 0],
    [50, 0, 0],
    [1, 200, 1], // 0.5 rounds up
    [1, 3, 33],
    [2, 3, 67],
    [100, 100, 100],
    [150, 100, 100],
  ])("%i of %i → %i", (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent);
  });
});
