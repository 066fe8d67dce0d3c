// One chat run on a socket: the handle a scenario script drives. It stamps every event with the run's
// ids, paces the stream, waits for the user's answers, and ends with `done` however the script ends.

class Cancelled extends Error {
  constructor() {
    super("run cancelled");
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Splits text into word-sized stream pieces whose concatenation is the text. */
function chunks(text) {
  return text.match(/\s*\S+\s*/g) ?? (text === "" ? [] : [text]);
}

export class Run {
  /**
   * @param send      writes one event object to the socket
   * @param expect    (key) → { promise, dispose }: registers interest in the user's answer with that key
   * @param newId     (prefix) → a fresh id
   */
  constructor({ sessionId, runId, message, stepMs, send, expect, newId, onSuggestion }) {
    this.sessionId = sessionId;
    this.runId = runId;
    this.message = message;
    this.stepMs = stepMs;
    this.send = send;
    this.expect = expect;
    this.newId = newId;
    this.onSuggestion = onSuggestion;
    this.streamed = "";
    // The text `done` carries; scripts may change it (an empty text tells the client to keep the deltas).
    this.outputText = null;
    this.cancelled = false;
    this.cancelWaiters = new Set();
  }

  cancel() {
    if (this.cancelled) return;
    this.cancelled = true;
    for (const reject of this.cancelWaiters) reject(new Cancelled());
    this.cancelWaiters.clear();
  }

  /** Resolves with the promise's value, or rejects with Cancelled as soon as the run is cancelled. */
  untilCancelled(promise) {
    if (this.cancelled) return Promise.reject(new Cancelled());
    return new Promise((resolve, reject) => {
      this.cancelWaiters.add(reject);
      promise.then(
        (v) => {
          this.cancelWaiters.delete(reject);
          resolve(v);
        },
        (e) => {
          this.cancelWaiters.delete(reject);
          reject(e);
        },
      );
    });
  }

  pause(ms) {
    return this.untilCancelled(sleep(ms));
  }

  step() {
    return this.pause(this.stepMs);
  }

  /** Sends a run event: `type`, `session_id`, `run_id`, then the fields. */
  emit(type, fields = {}) {
    if (this.cancelled) throw new Cancelled();
    this.send({ type, session_id: this.sessionId, run_id: this.runId, ...fields });
  }

  /** Sends an event that belongs to no run (browser-extension pairing). */
  emitUnbound(type, fields) {
    if (this.cancelled) throw new Cancelled();
    this.send({ type, ...fields });
  }

  async think(text) {
    for (const delta of chunks(text)) {
      this.emit("thinking_delta", { delta });
      await this.step();
    }
    this.emit("thinking_done");
  }

  async say(text) {
    for (const delta of chunks(text)) {
      this.emit("text_delta", { delta });
      this.streamed += delta;
      await this.step();
    }
  }

  async tool(toolName, args, output, { callId = this.newId("call") } = {}) {
    this.emit("tool_start", { tool_name: toolName, call_id: callId, arguments: args });
    await this.step();
    this.emit("tool_result", { call_id: callId, tool_name: toolName, output });
    await this.step();
  }

  /** Waits for the user's answer registered under `key` (e.g. "approval:ID"). */
  async answer(key) {
    const { promise, dispose } = this.expect(key);
    try {
      return await this.untilCancelled(promise);
    } finally {
      dispose();
    }
  }

  usage(prompt, completion, contextWindow = 128000) {
    this.emit("token_usage", {
      prompt_tokens: prompt,
      completion_tokens: completion,
      total_tokens: prompt + completion,
      context_window: contextWindow,
    });
  }

  /** Runs a script to its end and always finishes with `done`: after a cancel with an empty text. */
  async drive(script) {
    try {
      await script(this);
      this.sendDone(this.outputText ?? this.streamed);
    } catch (error) {
      if (!(error instanceof Cancelled)) {
        const message = String(error?.message ?? error);
        this.send({ type: "error", session_id: this.sessionId, run_id: this.runId, code: "internal", message });
      }
      this.sendDone("");
    }
  }

  sendDone(outputText) {
    this.send({ type: "done", session_id: this.sessionId, run_id: this.runId, output_text: outputText });
  }
}
