import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduledTask, TaskRunResult } from "../api/types";
import type { ConnectedLocalAgent } from "./localAgent";
import { createTaskPoller, TASK_TIMED_OUT, type TaskPollerHandle } from "./taskPoller";
import { fakeRunConnection, never } from "./runners.testkit";
import { tasksApi } from "../api/tasks";
import { GatewayAuthError } from "../gateway/errors";
import { updateDaemonConfig } from "../settings/daemonConfig";
import { clearSession, storeSessionToken } from "../settings/sessionToken";
import { currentRunSession, type RunSession } from "./runSession";

const task = (id: string, prompt = `do ${id}`) => ({ id, prompt }) as ScheduledTask;

let conn: ReturnType<typeof fakeRunConnection>;
let local: ConnectedLocalAgent | null;
let listDue: ReturnType<typeof vi.fn<(agentId: string) => Promise<ScheduledTask[]>>>;
let reportResult: ReturnType<typeof vi.fn<(taskId: string, result: TaskRunResult, token: string) => Promise<void>>>;
let session: RunSession | null;
let poller: TaskPollerHandle;
const SESSION_A: RunSession = { token: "tok-a", account: "user-a" };

beforeEach(() => {
  vi.useFakeTimers();
  conn = fakeRunConnection();
  local = { agentId: "loc-1", connection: conn.connection };
  listDue = vi.fn(async () => [task("t1")]);
  reportResult = vi.fn(async () => {});
  session = SESSION_A;
  poller = createTaskPoller({ localAgent: () => local, session: () => session, listDue, reportResult });
});

afterEach(() => {
  poller.stop();
  vi.useRealTimers();
});

describe("TaskPoller", () => {
  it("polls first 3 s after start, then every 60 s; a second start adds no timer; stop ends the ticks", async () => {
    listDue.mockResolvedValue([]);
    poller.start();
    poller.start();
    await vi.advanceTimersByTimeAsync(2999);
    expect(listDue).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(listDue).toHaveBeenCalledTimes(1);
    expect(listDue).toHaveBeenCalledWith("loc-1");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(listDue).toHaveBeenCalledTimes(2);
    poller.stop();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(listDue).toHaveBeenCalledTimes(2);
  });

  it("runs a due task in the task's own session key and reports its result once", async () => {
    await poller.tick();
    expect(conn.runTask).toHaveBeenCalledWith("t1", "do t1");
    conn.run("t1").finish({ success: true, output: "all done" });
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenCalledExactlyOnceWith("t1", { success: true, output: "all done" }, "tok-a");
    expect(poller.inFlight().size).toBe(0);
  });

  it("does not start a task again while its run is in flight, also across a stop and a new start", async () => {
    await poller.tick();
    poller.stop();
    poller.start();
    await poller.tick();
    await vi.advanceTimersByTimeAsync(3000);
    expect(conn.runTask).toHaveBeenCalledTimes(1);
    conn.run("t1").finish({ success: true, output: "x" });
    await vi.advanceTimersByTimeAsync(0);
    await poller.tick();
    expect(conn.runTask).toHaveBeenCalledTimes(2);
  });

  it("reports a run that takes more than 300 s as timed out, and ignores its late end", async () => {
    await poller.tick();
    await vi.advanceTimersByTimeAsync(299_999);
    expect(reportResult).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reportResult).toHaveBeenCalledExactlyOnceWith("t1", { success: false, error: TASK_TIMED_OUT }, "tok-a");
    conn.run("t1").finish({ success: true, output: "late" });
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenCalledTimes(1);
  });

  it("reports nothing when the daemon went away, so the task stays due", async () => {
    await poller.tick();
    conn.run("t1").finish({ success: false, error: "daemon not connected" });
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).not.toHaveBeenCalled();
    expect(poller.inFlight().size).toBe(0);
  });

  it("reports a failed run with its error", async () => {
    await poller.tick();
    conn.run("t1").finish({ success: false, error: "run_failed" });
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenCalledWith("t1", { success: false, error: "run_failed" }, "tok-a");
  });

  it("fetches nothing while the local agent is missing or disconnected", async () => {
    local = null;
    await poller.tick();
    expect(listDue).not.toHaveBeenCalled();
  });

  it("a due list that never comes frees the poller after the request's time limit", async () => {
    listDue.mockImplementationOnce(never);
    poller.start();
    await vi.advanceTimersByTimeAsync(3000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(listDue).toHaveBeenCalledTimes(2);
    expect(conn.runTask).toHaveBeenCalledTimes(1);
  });

  it("a report that never comes does not hold the task in flight for ever", async () => {
    reportResult.mockImplementationOnce(never);
    await poller.tick();
    conn.run("t1").finish({ success: true, output: "x" });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(poller.inFlight().size).toBe(0);
  });

  it("skips malformed entries of the due list", async () => {
    listDue.mockResolvedValue([null, { id: "" }, { id: "t2" }, task("t3")] as unknown as ScheduledTask[]);
    await poller.tick();
    expect(conn.runTask.mock.calls).toEqual([["t3", "do t3"]]);
  });
});

describe("a run whose session ends while it runs", () => {
  it("reports with the session it started under after a sign-out, once", async () => {
    await poller.tick();
    // Sign-out: the loops stop and the stored session goes; the run goes on.
    poller.stop();
    session = null;
    conn.run("t1").finish({ success: true, output: "done while signed out" });
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenCalledExactlyOnceWith(
      "t1",
      { success: true, output: "done while signed out" },
      "tok-a",
    );
    session = SESSION_A;
    poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenCalledTimes(1);
  });

  it("a report refused for its session goes at the same account's next sign-in, under the new session", async () => {
    reportResult.mockRejectedValueOnce(new GatewayAuthError("Your session has expired"));
    await poller.tick();
    conn.run("t1").finish({ success: true, output: "x" });
    await vi.advanceTimersByTimeAsync(0);
    expect(poller.heldReports()).toBe(1);
    poller.stop();
    session = { token: "tok-b", account: "user-b" };
    poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenCalledTimes(1);
    poller.stop();
    session = { token: "tok-a2", account: "user-a" };
    poller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(reportResult).toHaveBeenLastCalledWith("t1", { success: true, output: "x" }, "tok-a2");
    expect(poller.heldReports()).toBe(0);
  });

  it("reaches the gateway with the run's own token although sign-out removed it", async () => {
    const requests: { url: string; auth: string | null }[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init?: RequestInit) => {
        requests.push({ url, auth: new Headers(init?.headers).get("Authorization") });
        return new Response(null, { status: 204 });
      }),
    );
    updateDaemonConfig({ gatewayUrl: "https://gw.test" });
    storeSessionToken("signed-in-token");
    const real = createTaskPoller({
      localAgent: () => local,
      session: currentRunSession,
      listDue: async () => [task("t9")],
      reportResult: (id, result, token) => tasksApi.reportResult(id, result, token),
    });
    await real.tick();
    clearSession();
    conn.run("t9").finish({ success: true, output: "ok" });
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toEqual([{ url: "https://gw.test/v1/tasks/t9/result", auth: "Bearer signed-in-token" }]);
    vi.unstubAllGlobals();
  });
});
