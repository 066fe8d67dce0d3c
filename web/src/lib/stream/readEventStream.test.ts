import { describe, expect, it } from "vitest";
import { EVENT_TOO_LARGE, EventTooLargeError, readEventStream, type StreamEvent } from "./readEventStream";

const enc = new TextEncoder();

function bodyOf(chunks: (string | Uint8Array)[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(controller) {
      for (const c of chunks) controller.enqueue(typeof c === "string" ? enc.encode(c) : c);
      controller.close();
    },
  });
}

async function collect(chunks: (string | Uint8Array)[]): Promise<StreamEvent[]> {
  const events: StreamEvent[] = [];
  await readEventStream(bodyOf(chunks), (e) => events.push(e));
  return events;
}

/** Splits the UTF-8 bytes of `text` at the given byte offsets. */
function splitBytes(text: string, ...at: number[]): Uint8Array[] {
  const bytes = enc.encode(text);
  const cuts = [0, ...at, bytes.length];
  return cuts.slice(1).map((end, i) => bytes.slice(cuts[i], end));
}

const snow = 'data: {"delta":"☃ snow"}\n\n';
const snowCut = enc.encode('data: {"delta":"').length + 1; // inside the three bytes of ☃

describe("readEventStream", () => {
  it.each<[string, (string | Uint8Array)[], StreamEvent[]]>([
    ["one event in one chunk", ['data: {"type":"a"}\n\n'], [{ type: "a" }]],
    ["a line split across chunks", ["da", 'ta: {"ty', 'pe":"a"}', "\n", "\n"], [{ type: "a" }]],
    ["a multi-byte character split across chunks", splitBytes(snow, snowCut), [{ delta: "☃ snow" }]],
    ["two events in one chunk", ['data: {"n":1}\n\ndata: {"n":2}\n\n'], [{ n: 1 }, { n: 2 }]],
    ["two data lines in one block are two events", ['data: {"n":1}\ndata: {"n":2}\n\n'], [{ n: 1 }, { n: 2 }]],
    ["CR LF framing", ['data: {"n":1}\r\n\r\ndata: {"n":2}\r\n\r\n'], [{ n: 1 }, { n: 2 }]],
    ["CR LF split between CR and LF", ['data: {"n":1}\r', "\n\r", '\ndata: {"n":2}\r\n\r\n'], [{ n: 1 }, { n: 2 }]],
    ["CR framing", ['data: {"n":1}\r\rdata: {"n":2}\r\r'], [{ n: 1 }, { n: 2 }]],
    ["CR framing split after each CR", ['data: {"n":1}\r', "\r", 'data: {"n":2}\r', "\r"], [{ n: 1 }, { n: 2 }]],
    ["a trailing unterminated block is dropped", ['data: {"n":1}\n\ndata: {"n":2}\n'], [{ n: 1 }]],
    [
      "comments, event names and ids are ignored",
      [': keep-alive\n\nevent: chat\nid: 7\ndata: {"n":1}\n\n'],
      [{ n: 1 }],
    ],
    ["leading white space before data: is removed", ['   data:{"n":1}  \n\n'], [{ n: 1 }]],
    [
      "empty, unparsable and non-object data lines are dropped",
      ['data:\ndata: {oops\ndata: 42\ndata: {"n":1}\n\n'],
      [{ n: 1 }],
    ],
  ])("%s", async (_name, chunks, expected) => {
    expect(await collect(chunks)).toEqual(expected);
  });

  it("hands each event on as soon as its block ends, before the body ends", async () => {
    const events: StreamEvent[] = [];
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
    const done = readEventStream(body, (e) => events.push(e));
    controller.enqueue(enc.encode('data: {"n":1}\n\n'));
    await new Promise((r) => setTimeout(r, 0));
    expect(events).toEqual([{ n: 1 }]);
    controller.close();
    await done;
  });

  it("hands on an event of several MiB whole, split across many chunks", async () => {
    const answer = "word ".repeat(600_000); // 3 MB, far beyond what one chunk carries
    const line = 'data: {"type":"done","output_text":"' + answer + '"}\n\n';
    const chunks = line.match(/[\s\S]{1,65536}/g)!;
    expect(await collect(chunks)).toEqual([{ type: "done", output_text: answer }]);
  });

  it.each([
    ["one line", ["data: {", "x".repeat(600), "}\n\n"]],
    ["many lines of one block", ['data: {"n":1}\n'.repeat(60), "\n"]],
  ])("ends the stream with EventTooLargeError when %s outgrows the bound", async (_case, chunks) => {
    const events: StreamEvent[] = [];
    const read = readEventStream(
      bodyOf(['data: {"n":0}\n\n', ...chunks, 'data: {"n":2}\n\n']),
      (e) => events.push(e),
      512,
    );
    await expect(read).rejects.toThrow(EventTooLargeError);
    await expect(read).rejects.toThrow(EVENT_TOO_LARGE);
    expect(events).toEqual([{ n: 0 }]);
  });

  it("passes a failing body's error on", async () => {
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(enc.encode('data: {"n":1}\n\n'));
        c.error(new Error("connection reset"));
      },
    });
    const events: StreamEvent[] = [];
    await expect(readEventStream(body, (e) => events.push(e))).rejects.toThrow("connection reset");
  });
});
