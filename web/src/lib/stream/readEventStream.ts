// Reader of server-sent-event bodies: remote agent chat and the channel event stream.
//
// Each `data:` line of a block carries one JSON object of its own (lines are not joined, unlike plain
// SSE). A block ends at a blank line; lines may end in LF, CR LF or CR. A block still open when the body
// ends is dropped.

/** One event as the gateway sends it; consumers tell events apart by `type`. */
export type StreamEvent = Record<string, unknown>;

/**
 * The most text one block may hold (its lines plus the line being read). A block that grows past it is
 * dropped whole, like a malformed event, so a stream without blank lines or line ends cannot fill memory.
 */
export const MAX_BLOCK_CHARS = 1 << 20;

function parseDataLine(line: string): StreamEvent | null {
  const trimmed = line.trimStart();
  if (!trimmed.startsWith("data:")) return null; // event names, ids and comments
  const json = trimmed.slice(5).trim();
  if (json === "") return null;
  try {
    const value: unknown = JSON.parse(json);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as StreamEvent) : null;
  } catch {
    return null;
  }
}

/** Splits text into lines and blocks across chunk boundaries, holding at most one block. */
export class EventBlockParser {
  private line = "";
  private block: string[] = [];
  private blockChars = 0;
  /** The block outgrew the bound: skip lines until the blank line that ends it. */
  private discarding = false;
  /** The last chunk ended in CR; an LF at the start of the next one belongs to that line end. */
  private afterCR = false;

  constructor(private readonly onEvent: (event: StreamEvent) => void) {}

  push(text: string): void {
    let start = 0;
    if (this.afterCR && text.startsWith("\n")) start = 1;
    this.afterCR = false;
    for (let i = start; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c !== 10 && c !== 13) continue;
      this.endLine(this.line + text.slice(start, i));
      this.line = "";
      if (c === 13) {
        if (i + 1 === text.length) this.afterCR = true;
        else if (text.charCodeAt(i + 1) === 10) i++;
      }
      start = i + 1;
    }
    if (start < text.length) this.line += text.slice(start);
    if (this.line.length + this.blockChars > MAX_BLOCK_CHARS) this.drop();
  }

  private endLine(line: string): void {
    if (line === "") {
      const lines = this.block;
      const dropped = this.discarding;
      this.block = [];
      this.blockChars = 0;
      this.discarding = false;
      if (dropped) return;
      for (const l of lines) {
        const event = parseDataLine(l);
        if (event !== null) this.onEvent(event);
      }
      return;
    }
    if (this.discarding) return;
    this.block.push(line);
    this.blockChars += line.length;
    if (this.blockChars > MAX_BLOCK_CHARS) this.drop();
  }

  private drop(): void {
    this.block = [];
    this.blockChars = 0;
    this.line = "";
    this.discarding = true;
  }
}

/**
 * Reads the body to its end, handing each event on as soon as its block is complete. Errors of the body
 * (an aborted request among them) reach the caller.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onEvent: (event: StreamEvent) => void,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  const parser = new EventBlockParser(onEvent);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parser.push(decoder.decode(value, { stream: true }));
    }
  } finally {
    reader.releaseLock();
  }
}
