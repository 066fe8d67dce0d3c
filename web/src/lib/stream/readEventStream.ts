// Reader of server-sent-event bodies: remote agent chat and the channel event stream.
//
// Each `data:` line of a block carries one JSON object of its own (lines are not joined, unlike plain
// SSE). A block ends at a blank line; lines may end in LF, CR LF or CR. A block still open when the body
// ends is dropped.

/** One event as the gateway sends it; consumers tell events apart by `type`. */
export type StreamEvent = Record<string, unknown>;

/**
 * The most text one block may hold (its lines plus the line being read). Large tool results and whole
 * final answers fit well below it; a stream without blank lines or line ends cannot fill memory.
 */
const MAX_BLOCK_CHARS = 32 * 1024 * 1024;
export const EVENT_TOO_LARGE = "an event of the stream is larger than 32 MiB";

/** A block outgrew `MAX_BLOCK_CHARS`: the stream ends here, so the loss is not silent. */
export class EventTooLargeError extends Error {
  constructor(message = EVENT_TOO_LARGE) {
    super(message);
    this.name = "EventTooLargeError";
  }
}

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
class EventBlockParser {
  /** The line being read, in the pieces the chunks brought (joined once, at its end). */
  private lineParts: string[] = [];
  private lineChars = 0;
  private block: string[] = [];
  private blockChars = 0;
  /** The last chunk ended in CR; an LF at the start of the next one belongs to that line end. */
  private afterCR = false;

  constructor(
    private readonly onEvent: (event: StreamEvent) => void,
    private readonly maxBlockChars = MAX_BLOCK_CHARS,
  ) {}

  /** Throws `EventTooLargeError` once the block being read outgrows the bound. */
  push(text: string): void {
    let start = 0;
    if (this.afterCR && text.startsWith("\n")) start = 1;
    this.afterCR = false;
    for (let i = start; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c !== 10 && c !== 13) continue;
      this.addToLine(text.slice(start, i));
      this.endLine();
      if (c === 13) {
        if (i + 1 === text.length) this.afterCR = true;
        else if (text.charCodeAt(i + 1) === 10) i++;
      }
      start = i + 1;
    }
    if (start < text.length) this.addToLine(text.slice(start));
  }

  private addToLine(piece: string): void {
    if (piece === "") return;
    this.lineParts.push(piece);
    this.lineChars += piece.length;
    if (this.lineChars + this.blockChars > this.maxBlockChars) throw new EventTooLargeError();
  }

  private endLine(): void {
    const line = this.lineParts.length === 1 ? this.lineParts[0] : this.lineParts.join("");
    this.lineParts = [];
    this.lineChars = 0;
    if (line !== "") {
      this.block.push(line);
      this.blockChars += line.length;
      return;
    }
    const lines = this.block;
    this.block = [];
    this.blockChars = 0;
    for (const l of lines) {
      const event = parseDataLine(l);
      if (event !== null) this.onEvent(event);
    }
  }
}

/**
 * Reads the body to its end, handing each event on as soon as its block is complete. Errors of the body
 * (an aborted request among them) and an event past the bound reach the caller.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onEvent: (event: StreamEvent) => void,
  maxBlockChars = MAX_BLOCK_CHARS,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  const parser = new EventBlockParser(onEvent, maxBlockChars);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parser.push(decoder.decode(value, { stream: true }));
    }
  } catch (error) {
    // Nothing more of this body will be read: stop its download.
    await reader.cancel().catch(() => {});
    throw error;
  } finally {
    reader.releaseLock();
  }
}
