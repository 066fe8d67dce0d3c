import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MAX_HELD_EVENTS, TelemetryQueue, type TelemetryBatch } from "./telemetry";
import { DAEMON_CONFIG_DEFAULTS, writeDaemonConfig } from "../settings/daemonConfig";
import { TELEMETRY_SESSION_KEY } from "../settings/keys";
import { storeSessionToken } from "../settings/sessionToken";

const MAIN = "https://gw.example/";

let fetchMock: ReturnType<typeof vi.fn>;
let queue: TelemetryQueue;

const sentBatches = () =>
  fetchMock.mock.calls.map(([, init]) => JSON.parse((init as RequestInit).body as string) as TelemetryBatch);

function fill(count: number) {
  for (let i = 0; i < count; i++) queue.track("e", { i });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: MAIN });
  fetchMock = vi.fn(async () => new Response(null, { status: 202 }));
  vi.stubGlobal("fetch", fetchMock);
  queue = new TelemetryQueue();
});
afterEach(() => {
  queue.stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("queue limits", () => {
  it("drops the oldest event when the 201st arrives", () => {
    fill(MAX_HELD_EVENTS + 1);
    const held = queue.heldEvents();
    expect(held).toHaveLength(200);
    expect(held[0].props).toEqual({ i: 1 });
    expect(held[199].props).toEqual({ i: 200 });
  });

  it("keeps every event while nobody is signed in", async () => {
    fill(30);
    await queue.flush();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(queue.heldEvents()).toHaveLength(30);
  });

  it("sends the oldest 50 of 120 events in one flush and keeps 70", async () => {
    fill(120);
    storeSessionToken("jwt-1");
    await queue.flush();
    const [batch] = sentBatches();
    expect(batch.events.map((e) => e.props)).toEqual(Array.from({ length: 50 }, (_, i) => ({ i })));
    expect(queue.heldEvents()).toHaveLength(70);
    expect(queue.heldEvents()[0].props).toEqual({ i: 50 });
  });

  it("starts a flush once 20 events are held", () => {
    storeSessionToken("jwt-1");
    fill(19);
    expect(fetchMock).not.toHaveBeenCalled();
    queue.track("e");
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(queue.heldEvents()).toHaveLength(0);
  });

  it("sends nothing when nothing is queued", async () => {
    storeSessionToken("jwt-1");
    await queue.flush();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("the batch request", () => {
  it("posts to the main origin with the token, the client headers and keep-alive", async () => {
    storeSessionToken("jwt-1");
    queue.track("page.view", { page: "tasks" });
    await queue.flush();
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit & { headers: Record<string, string> }];
    expect(url).toBe("https://gw.example/v1/events");
    expect(init.method).toBe("POST");
    expect(init.keepalive).toBe(true);
    expect(Object.entries(init.headers)).toEqual([
      ["Content-Type", "application/json"],
      ["Authorization", "Bearer jwt-1"],
      ["X-Zideve-Surface", "desktop"],
      ["X-Zideve-Session-Id", queue.getSessionId()],
    ]);
    const body = JSON.parse(init.body as string);
    expect(Object.keys(body)).toEqual(["session_id", "surface", "events"]);
    expect(body.events).toEqual([
      { action: "page.view", ts: expect.stringMatching(/^\d{4}-.*\.\d{3}Z$/), props: { page: "tasks" } },
    ]);
  });

  it("uses the settings copy of the token when the stored one has lapsed", async () => {
    writeDaemonConfig({ ...DAEMON_CONFIG_DEFAULTS, gatewayUrl: MAIN, gatewayJwt: "jwt-copy" });
    queue.track("e");
    await queue.flush();
    expect((fetchMock.mock.calls[0][1] as { headers: Record<string, string> }).headers.Authorization).toBe(
      "Bearer jwt-copy",
    );
  });

  it("carries the version once started with one, and app.open without props", async () => {
    vi.useFakeTimers();
    storeSessionToken("jwt-1");
    queue.start("0.2.13");
    await queue.flush();
    const [batch] = sentBatches();
    expect(Object.keys(batch)).toEqual(["session_id", "surface", "app_version", "events"]);
    expect(batch.app_version).toBe("0.2.13");
    expect(batch.events).toEqual([{ action: "app.open", ts: expect.any(String) }]);
    expect("props" in batch.events[0]).toBe(false);
    expect(queue.clientHeaders()["X-Zideve-App-Version"]).toBe("0.2.13");
  });

  it("keeps the version unknown when started with an empty one", () => {
    vi.useFakeTimers();
    queue.start("");
    expect(queue.getAppVersion()).toBe("");
    expect("X-Zideve-App-Version" in queue.clientHeaders()).toBe(false);
  });
});

describe("failures are swallowed", () => {
  it("a failed request loses its batch and nothing is thrown", async () => {
    storeSessionToken("jwt-1");
    fetchMock.mockRejectedValueOnce(new TypeError("fetch failed"));
    fill(3);
    await expect(queue.flush()).resolves.toBeUndefined();
    expect(queue.heldEvents()).toHaveLength(0);
  });

  it("a 401 does not end the session", async () => {
    storeSessionToken("jwt-1");
    fetchMock.mockResolvedValueOnce(new Response(null, { status: 401 }));
    queue.track("e");
    await queue.flush();
    expect(localStorage.getItem("zudodure-gw-jwt")).toBe("jwt-1");
  });
});

describe("flush triggers", () => {
  it("flushes every 10 seconds and when the document is hidden", () => {
    vi.useFakeTimers();
    storeSessionToken("jwt-1");
    queue.start("");
    vi.advanceTimersByTime(10_000);
    expect(fetchMock).toHaveBeenCalledTimes(1);

    queue.track("e");
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(fetchMock).toHaveBeenCalledTimes(2);

    queue.track("e");
    window.dispatchEvent(new Event("pagehide"));
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it("starts one timer however often it is started", () => {
    vi.useFakeTimers();
    storeSessionToken("jwt-1");
    queue.start("");
    queue.start("");
    vi.advanceTimersByTime(10_000);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(sentBatches()[0].events.map((e) => e.action)).toEqual(["app.open", "app.open"]);
  });
});

describe("client session id", () => {
  it("is 24 hexadecimal characters, stored in session storage and reused", () => {
    const id = queue.getSessionId();
    expect(id).toMatch(/^[0-9a-f]{24}$/);
    expect(sessionStorage.getItem(TELEMETRY_SESSION_KEY)).toBe(id);
    expect(new TelemetryQueue().getSessionId()).toBe(id);
  });

  it("takes the id already in session storage", () => {
    sessionStorage.setItem(TELEMETRY_SESSION_KEY, "abcdefabcdefabcdefabcdef");
    expect(queue.getSessionId()).toBe("abcdefabcdefabcdefabcdef");
  });

  it("lives in memory when session storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const id = queue.getSessionId();
    expect(id).toMatch(/^[0-9a-f]{24}$/);
    expect(queue.getSessionId()).toBe(id);
  });

  it("falls back to a time-based id where the platform has no UUIDs", () => {
    vi.stubGlobal("crypto", { ...crypto, randomUUID: undefined });
    expect(queue.getSessionId()).toMatch(/^s[0-9a-z]+[0-9a-z]{6}$/);
  });
});
