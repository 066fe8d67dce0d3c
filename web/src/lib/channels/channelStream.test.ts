import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DAEMON_CONFIG_KEY } from "../settings/keys";
import { createChannelStream, type ChannelEvent } from "./channelStream";

// A fake gateway: each request to the stream is answered by the next scripted answer; a body stays open
// until the test closes it (or the request is aborted).

interface OpenBody {
  push(event: object): void;
  close(): void;
  fail(error: Error): void;
}

type Answer = { status: number } | "throw" | "body";

const enc = new TextEncoder();
let answers: Answer[];
let bodies: OpenBody[];
let requests: { url: string; headers: Record<string, string>; at: number }[];
let streams: ReturnType<typeof createChannelStream>[];

function fakeFetch(url: string, init: RequestInit): Promise<Response> {
  requests.push({ url, headers: init.headers as Record<string, string>, at: Date.now() });
  const answer = answers.shift() ?? { status: 503 };
  if (answer === "throw") return Promise.reject(new TypeError("network down"));
  if (answer !== "body") return Promise.resolve(new Response("no", { status: answer.status }));
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  init.signal?.addEventListener("abort", () => controller.error(new DOMException("aborted", "AbortError")));
  bodies.push({
    push: (event) => controller.enqueue(enc.encode("data: " + JSON.stringify(event) + "\n\n")),
    close: () => controller.close(),
    fail: (error) => controller.error(error),
  });
  return Promise.resolve(new Response(body, { status: 200 }));
}

function configure(gatewayUrl = "https://gw.test/", gatewayJwt = "jwt-1") {
  localStorage.setItem(DAEMON_CONFIG_KEY, JSON.stringify({ gatewayUrl, gatewayJwt }));
}

function stream() {
  const s = createChannelStream();
  streams.push(s);
  return s;
}

/** The waits between consecutive requests, in ms. */
const gaps = () => requests.slice(1).map((r, i) => r.at - requests[i].at);

beforeEach(() => {
  vi.useFakeTimers();
  answers = [];
  bodies = [];
  requests = [];
  streams = [];
  vi.stubGlobal("fetch", vi.fn(fakeFetch));
  configure();
});

afterEach(() => {
  for (const s of streams) s.stop();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  localStorage.clear();
});

describe("ChannelStream", () => {
  it("asks the gateway's stream with the session token", async () => {
    answers = ["body"];
    stream().start();
    await vi.advanceTimersByTimeAsync(0);
    expect(requests).toEqual([
      {
        url: "https://gw.test/v1/channels/stream",
        headers: { Authorization: "Bearer jwt-1", accept: "text/event-stream" },
        at: expect.any(Number),
      },
    ]);
  });

  it("backs off 1, 2, 4, 8, 16 and then 30 s after refusals, and one answer brings it back to 1 s", async () => {
    answers = [...Array(8).fill({ status: 503 }), "body", { status: 500 }];
    stream().start();
    await vi.advanceTimersByTimeAsync(121_000);
    expect(gaps()).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
    bodies[0].close();
    await vi.advanceTimersByTimeAsync(1000);
    expect(requests).toHaveLength(10);
    expect(gaps().at(-1)).toBe(1000);
  });

  it("asks again 1 s after a body ends normally, and at the current delay after a network failure", async () => {
    answers = [{ status: 502 }, { status: 502 }, "throw", "body"];
    stream().start();
    await vi.advanceTimersByTimeAsync(1000 + 2000 + 4000);
    expect(gaps()).toEqual([1000, 2000, 4000]);
    bodies[0].close();
    answers = ["body"];
    await vi.advanceTimersByTimeAsync(1000);
    expect(gaps().at(-1)).toBe(1000);
  });

  it("waits 2 s at a time while no gateway or token is set, and starts once both are there", async () => {
    localStorage.clear();
    configure("", "");
    answers = ["body"];
    stream().start();
    await vi.advanceTimersByTimeAsync(5000);
    expect(requests).toHaveLength(0);
    configure();
    await vi.advanceTimersByTimeAsync(1000);
    expect(requests).toHaveLength(1);
  });

  it("hands every event to every listener, even when one of them throws", async () => {
    answers = ["body"];
    const s = stream();
    const seen: ChannelEvent[] = [];
    s.subscribe(() => {
      throw new Error("listener fault");
    });
    const off = s.subscribe((e) => seen.push(e));
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    bodies[0].push({ type: "channel_message", n: 1 });
    bodies[0].push({ type: "whatever" });
    await vi.advanceTimersByTimeAsync(0);
    off();
    bodies[0].push({ type: "channel_message", n: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([{ type: "channel_message", n: 1 }, { type: "whatever" }]);
  });

  it("stop during a wait ends the loop: no request is made afterwards", async () => {
    answers = [{ status: 503 }];
    const s = stream();
    s.start();
    await vi.advanceTimersByTimeAsync(500);
    s.stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(requests).toHaveLength(1);
    expect(s.isRunning()).toBe(false);
  });

  it("stop aborts the open request, and its events no longer arrive", async () => {
    answers = ["body"];
    const s = stream();
    const seen: ChannelEvent[] = [];
    s.subscribe((e) => seen.push(e));
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    s.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(requests).toHaveLength(1);
    expect(seen).toEqual([]);
  });

  it.each([
    ["waiting after a refusal", { status: 503 } as Answer, 500],
    ["waiting after a normal end", "body" as Answer, 0],
  ])("a start right after a stop while %s runs one loop, delivering each event once", async (_c, first, at) => {
    answers = [first];
    const s = stream();
    const seen: ChannelEvent[] = [];
    s.subscribe((e) => seen.push(e));
    s.start();
    await vi.advanceTimersByTimeAsync(at);
    if (first === "body") {
      bodies[0].close();
      await vi.advanceTimersByTimeAsync(100);
    }
    s.stop();
    answers = ["body", "body"];
    s.start();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(requests).toHaveLength(2);
    bodies.at(-1)!.push({ type: "channel_message", id: "m1" });
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([{ type: "channel_message", id: "m1" }]);
  });

  it("a stop and start while a refusal is on its way leaves one loop", async () => {
    let answer!: (response: Response) => void;
    vi.mocked(fetch).mockImplementationOnce((url, init) => {
      requests.push({ url: String(url), headers: init!.headers as Record<string, string>, at: Date.now() });
      return new Promise((resolve) => (answer = resolve));
    });
    const s = stream();
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    // The refusal arrives; before the old loop has looked at it, the stream is stopped and started.
    answer(new Response("no", { status: 503 }));
    s.stop();
    answers = ["body"];
    s.start();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(requests).toHaveLength(2);
  });

  it("a second start while running changes nothing", async () => {
    answers = ["body", "body"];
    const s = stream();
    s.start();
    s.start();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(requests).toHaveLength(1);
  });

  it("keeps listeners across a stop", async () => {
    const s = stream();
    const seen: ChannelEvent[] = [];
    s.subscribe((e) => seen.push(e));
    answers = ["body"];
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    s.stop();
    answers = ["body"];
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    bodies.at(-1)!.push({ type: "notification" });
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([{ type: "notification" }]);
  });
});
