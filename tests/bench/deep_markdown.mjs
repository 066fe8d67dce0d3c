// Answers of awkward shapes in the real app (WebKitGTK, the desktop test build under Xvfb): Markdown nested
// thousands of levels deep, a long table, a very tall text, from a cloud agent (the stand-in gateway) and
// from the local agent (the stand-in daemon). For each case a fresh app signs in, opens the agent's chat,
// gets the answer in one piece and reports: the time from Send to the answer drawn (or to the chat's failure
// shown instead), the longest time the page ran none of its timers (how long the window froze), the web
// process's memory at its highest while the answer came in (anonymous memory and PSS, MiB), and whether the
// next message was answered after it.
// Usage: node tests/bench/deep_markdown.mjs [TEST_BINARY] [shape:size[:agent] ...]
//   shapes: quotes, list, emphasis, images, links (levels), table (rows), tall, unmatched, setext, blocks,
//   openers, underscores, runs, words (characters);
//   agent: cloud or local
import { resolve } from "node:path";
import { binary, startStandinGateway, startXvfb, untilText, waitFor } from "../e2e/desktop/harness.mjs";
import {
  deepShapes,
  longTable,
  openCloudChat,
  repeated,
  scriptAnswer,
  sendMessage,
  tallText,
} from "../e2e/desktop/scriptedAnswers.mjs";
import { launchConnectedApp } from "./desktop_chat.mjs";
import { bigResult, installBigMeter } from "./big_delta_page.mjs";
import { pageScript } from "./chat_stream_page.mjs";
import { memoryMiB, processOf, processTree } from "./processes.mjs";

const DEFAULT_CASES = [
  "quotes:20000",
  "quotes:10000",
  "quotes:5000",
  "list:3000",
  "table:5000",
  "emphasis:10000",
  "images:3000",
  "links:5000",
  "tall:160000",
  "unmatched:20000",
  "setext:20000",
  "blocks:20000",
  "words:20000",
  "openers:20000",
  "underscores:20000",
  "runs:20000",
  "words:99000",
  "openers:99000",
  "underscores:99000",
  "runs:99000",
].flatMap((c) => [`${c}:cloud`, `${c}:local`]);

const texts = {
  ...deepShapes,
  table: longTable,
  tall: tallText,
  // Shapes that are not deep but cost micromark time in the square of their length (characters).
  unmatched: repeated("a_ "),
  setext: repeated("a\n=\n"),
  // One paragraph of emphasis and link openers, of underscores and openers, of emphasis and strong runs
  // around letters; and one of plain words, the same size, to compare with (characters).
  openers: repeated("*["),
  underscores: repeated("_["),
  runs: repeated("*a**"),
  words: repeated("words "),
  // As many one-word paragraphs as the characters allow, each a block of its own.
  blocks: repeated("a\n\n"),
};

const args = process.argv.slice(2);
const executable = args[0] && !args[0].includes(":") ? resolve(args.shift()) : binary;
const cases = (args.length > 0 ? args : DEFAULT_CASES).map((c) => {
  const [shape, size, agent = "cloud"] = c.split(":");
  return { shape, size: Number(size), agent };
});

const [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
try {
  for (const { shape, size, agent } of cases) {
    let app = null;
    try {
      app = await launchConnectedApp(x.display, executable);
      await app.setTimeouts({ script: 900000 });
      if (agent === "cloud") await openCloudChat(app);
      const text = texts[shape](size);
      await scriptAnswer(app, agent, text);
      await app.execute(pageScript(installBigMeter, "click"));
      const web = processTree(processOf(executable)).filter((p) => p.name.startsWith("WebKitWebProc"));
      const before = memoryMiB(web);
      let peak = before;
      const sampler = setInterval(() => {
        const now = memoryMiB(web);
        peak = { anon: Math.max(peak.anon, now.anon), pss: Math.max(peak.pss, now.pss) };
      }, 100);
      await sendMessage(app, `show me ${shape}`);
      const result = await waitFor(() => app.execute(pageScript(bigResult)), {
        timeout: 900000,
        interval: 250,
        what: "the answer drawn",
      });
      clearInterval(sampler);
      let answered = "no";
      if (result.failure === null) {
        await sendMessage(app, "and after it");
        answered = await untilText(app, "You said: and after it", 120000).then(
          () => "yes",
          () => "no",
        );
      }
      const line = {
        shape,
        size,
        chars: text.length,
        agent,
        drawnMs: Math.round(result.total),
        longestFreezeMs: Math.round(result.longestGap),
        webAnonBeforeMiB: Math.round(before.anon),
        webAnonPeakMiB: Math.round(peak.anon),
        webPssPeakMiB: Math.round(peak.pss),
        failure: result.failure,
        nextAnswered: answered,
      };
      console.log(JSON.stringify(line));
    } catch (error) {
      console.log(JSON.stringify({ shape, size, agent, error: String(error).slice(0, 300) }));
    } finally {
      await app?.close();
    }
  }
} finally {
  gateway.stop();
  x.stop();
}
