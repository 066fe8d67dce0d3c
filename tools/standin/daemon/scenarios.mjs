// Scripted chat runs. Each script drives a Run (./runs.mjs); the run sends `done` when the script ends.
// A message chooses its script with "[scenario:NAME]"; otherwise the control path's queue does;
// otherwise task runs take "task" and chat runs "text".

const THINKING = "The user sent a message. I will answer it directly.";

// Long enough for the context bar's warning state.
const HIGH_USAGE = { prompt: 118000, completion: 2000 };

const estimateTokens = (text) => Math.ceil(text.length / 4);

const STREAM_EVENTS = 10_000;
const STREAM_MAX_EVENTS = 100_000;
const BIG_DELTA_CHARS = 1_000_000;
const BIG_DELTA_MAX_CHARS = 16_000_000;

/** The streaming benchmark's answer, piece by piece: words, now and then a paragraph break or a short list. */
function streamDelta(i) {
  if (i % 97 === 96) return "\n\n";
  if (i % 389 === 388) return "\n\n- item `code` and **bold**\n- second item\n\n";
  return `word${i % 13} `;
}

const LONG_LINK = 1 << 20;
const LONG_LINK_MAX = 16 << 20;

export const scenarios = {
  /** Thinking, then the user's text echoed back, a usage report and `done` carrying the whole text. */
  async text(run) {
    await run.think(THINKING);
    await run.say(`You said: ${run.message}`);
    run.usage(1000 + estimateTokens(run.message), estimateTokens(run.streamed));
  },

  /** One tool call with arguments and a result, then an answer. */
  async tool(run) {
    await run.think("I should look at the notes file first.");
    await run.tool("read_file", { path: "notes.md" }, "# Notes\n- buy milk\n- call Alex\n");
    await run.say("Your notes list two items: buy milk and call Alex.");
  },

  /** Asks to run a shell command and waits for the answer; runs it only when approved. */
  async shell(run) {
    const approvalId = run.newId("approval");
    const command = "ls -la ~/Documents";
    run.emit("shell_approval_request", {
      approval_id: approvalId,
      command,
      message: "The agent wants to run a shell command.",
    });
    const answer = await run.answer(`approval:${approvalId}`);
    if (answer.approved === true) {
      await run.tool("terminal", { command }, "total 8\ndrwxr-xr-x  2 user user 4096 report.pdf\n");
      await run.say("The command ran: your Documents folder holds report.pdf.");
    } else {
      await run.say("You denied the command, so I did not run it.");
    }
  },

  /** Asks to read a path outside the workspace and waits for the answer. */
  async fs(run) {
    const approvalId = run.newId("approval");
    const path = "/home/user/Desktop/todo.txt";
    run.emit("fs_approval_request", {
      approval_id: approvalId,
      operation: "read",
      path,
      message: "The agent wants to read a path outside its workspace.",
    });
    const answer = await run.answer(`approval:${approvalId}`);
    if (answer.approved === true) {
      await run.tool("read_file", { path }, "water the plants\n");
      const remembered = answer.remember === true ? " I will not ask again for this folder in this session." : "";
      await run.say(`Your to-do file says: water the plants.${remembered}`);
    } else {
      await run.say("You denied access, so I did not read the file.");
    }
  },

  /** Answers, then offers to save what it did as a skill; an accepted offer adds the skill to the workspace. */
  async skill(run) {
    await run.say("I renamed the screenshots by date.");
    const suggestionId = run.newId("suggestion");
    const name = "rename-screenshots";
    run.onSuggestion(suggestionId, name);
    run.emit("skill_suggestion", {
      suggestion_id: suggestionId,
      name,
      description: "Renames screenshots by the date they were taken.",
      instructions: "1. List the screenshots on the desktop.\n2. Read each file's date.\n3. Rename it to YYYY-MM-DD.",
    });
  },

  /** A browser extension asks to pair; the run reports the user's answer. */
  async pairing(run) {
    const pairingId = run.newId("pairing");
    run.emitUnbound("ext_pairing_request", { pairing_id: pairingId, browser: "chrome", version: "1.4.0" });
    const answer = await run.answer(`pairing:${pairingId}`);
    await run.say(answer.approved === true ? "The Chrome extension is paired." : "You denied the Chrome extension.");
  },

  /** A browser extension asks to pair and withdraws the request before it is answered. */
  async "pairing-cancel"(run) {
    const pairingId = run.newId("pairing");
    run.emitUnbound("ext_pairing_request", { pairing_id: pairingId, browser: "chrome", version: "1.4.0" });
    await run.pause(Math.max(run.stepMs * 5, 200));
    run.emitUnbound("ext_pairing_cancel", { pairing_id: pairingId });
    await run.say("The extension withdrew its pairing request.");
  },

  /** Starts answering, fails with an `error` event, then ends with `done`. */
  async error(run) {
    await run.say("Let me check that…");
    run.emit("error", { code: "run_failed", message: "The model gateway could not be reached." });
    run.outputText = "";
  },

  /** Streams slowly for a minute, for cancel tests; a cancel ends it at once. */
  async cancel(run) {
    for (let i = 0; i < 600; i++) {
      await run.say(i === 0 ? "Working on it" : ".");
      await run.pause(100);
    }
  },

  /** Sends nothing until the run is cancelled or its socket closes. */
  async stall(run) {
    await run.untilCancelled(new Promise(() => {}));
  },

  /**
   * An answer with the chat's extras: a table, links of every kind and an image from another server.
   * A gateway download address in the message becomes the file link.
   */
  async extras(run) {
    const download = /https?:\/\/\S+\/v1\/files\/\S+\/download/.exec(run.message)?.[0] ?? "report.pdf";
    await run.say(
      [
        "Here is the summary:",
        "",
        "| Region | Sales | Note |",
        "| --- | ---: | --- |",
        "| North | 1,200 | steady |",
        '| South | 950 | "best" month |',
        "| East | 700 | a \\| b |",
        "",
        "Read [the guide](HTTPS://docs.example/guide) or [my notes](notes/summary.md),",
        "see [the capture](/tmp/session/.playwright-mcp/page.png) and download [the export](" + download + ").",
        "",
        "![sales chart](https://images.example/chart.png)",
      ].join("\n"),
    );
  },

  /** A short answer and a usage report close to the context window's limit. */
  async usage(run) {
    await run.say("This conversation is getting long.");
    run.usage(HIGH_USAGE.prompt, HIGH_USAGE.completion);
  },

  /**
   * A long answer sent all at once, for the streaming benchmark: "[scenario:stream] 10000" sends that many
   * text deltas (10,000 by default) without a pause, then `done` without text.
   */
  async stream(run) {
    const count = namedNumber(run.message, STREAM_EVENTS, STREAM_MAX_EVENTS);
    for (let i = 0; i < count; i++) {
      const delta = streamDelta(i);
      run.emit("text_delta", { delta });
      run.streamed += delta;
    }
    run.outputText = "";
  },

  /**
   * An answer with one link to a very long web address, for the opener's bounds: "[scenario:long-link] N"
   * makes the address's path N characters long (1 MiB by default).
   */
  async "long-link"(run) {
    const length = namedNumber(run.message, LONG_LINK, LONG_LINK_MAX);
    await run.say(`Open [the long page](https://long.example/${"a".repeat(length)}) when you can.`);
  },

  /**
   * One text delta of many characters, for the large-answer benchmark: "[scenario:big] 1000000 words"
   * sends that many characters (1,000,000 by default) in one event, then `done` without text: words and
   * spaces on one line ("words", the default), the same in paragraphs of about 500 characters
   * ("paragraphs"), or one repeated letter ("letter").
   */
  async big(run) {
    const chars = namedNumber(run.message, BIG_DELTA_CHARS, BIG_DELTA_MAX_CHARS);
    const kind = /\b(letter|paragraphs)\b/.exec(run.message)?.[1] ?? "words";
    const unit = { letter: "a", paragraphs: "word ".repeat(99) + "word\n\n", words: "word " }[kind];
    const delta = unit.repeat(Math.ceil(chars / unit.length)).slice(0, chars);
    run.emit("text_delta", { delta });
    run.streamed += delta;
    run.outputText = "";
  },

  /** A background task: streams its report; `done` carries no text, so the client joins the deltas. */
  async task(run) {
    await run.say(`Task finished: ${run.message}`);
    run.outputText = "";
  },
};

export const SCENARIO_NAMES = Object.keys(scenarios);

/** What the control path's scripted answers are called in the daemon's log and state. */
export const ANSWER = "answer";

/** A scripted answer (`POST /__control/answer`): its text in one delta, then `done` without text. */
export const answerWith = (text) => async (run) => {
  run.emit("text_delta", { delta: text });
  run.streamed += text;
  run.outputText = "";
};

const MARK = /\[scenario:([A-Za-z0-9_-]+)\]/;

/** The first number in the message besides its mark, at most `max`; `fallback` when there is none. */
function namedNumber(message, fallback, max) {
  const named = Number(/\d+/.exec(message.replace(MARK, ""))?.[0]);
  return Number.isInteger(named) && named > 0 ? Math.min(named, max) : fallback;
}

/**
 * What answers a chat request: the message's mark, else the queue's head (a scenario name or a scripted
 * answer `{text}`), else the default scenario's name.
 */
export function pickScenario(message, runId, queue) {
  const mark = MARK.exec(message);
  if (mark) return mark[1];
  if (queue.length > 0) return queue.shift();
  return runId.startsWith("task-") ? "task" : "text";
}
