// The large-answer benchmark in the real app (WebKitGTK, the desktop test build under Xvfb): the user signs
// in at the stand-in gateway, the native side starts the stand-in daemon, and each message asks for an
// answer that arrives as one text delta of 1 or 10 million characters. Reports the time from the request
// to the answer drawn and the longest time the page ran none of its timers (how long the window froze).
// Usage: node tests/bench/big_delta.mjs [TEST_BINARY] [chars:kind ...]   (default build-auto/zudodure-dashboard)
import { resolve } from "node:path";
import { binary, startStandinGateway, startXvfb, waitFor } from "../e2e/desktop/harness.mjs";
import { installMeterAndReconnect, launchConnectedApp, sendChat } from "./desktop_chat.mjs";
import { pageScript } from "./chat_stream_page.mjs";
import { bigReport, bigResult, casesFrom, installBigMeter } from "./big_delta_page.mjs";

const args = process.argv.slice(2);
// The harness read its default binary when it was imported; the argument is handed to the launch itself.
const executable = args[0] && !args[0].includes(":") ? resolve(args.shift()) : binary;

const [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
try {
  for (const [chars, kind] of casesFrom(args)) {
    // A fresh app for each case, so one answer's leftovers do not weigh on the next.
    const app = await launchConnectedApp(x.display, executable);
    try {
      await installMeterAndReconnect(app, installBigMeter);
      await sendChat(app, `[scenario:big] ${chars} ${kind}`);
      const result = await waitFor(() => app.execute(pageScript(bigResult)), {
        timeout: 900000,
        interval: 500,
        what: "the answer drawn",
      });
      console.log(bigReport("WebKitGTK (desktop app)", chars, kind, result));
      console.log(JSON.stringify({ engine: "webkit", chars: Number(chars), kind, ...result }));
    } finally {
      await app.close();
    }
  }
} finally {
  gateway.stop();
  x.stop();
}
