// The chat streaming benchmark in headless Chromium: the built front-end signs in at the stand-in gateway,
// its fake bridge starts the stand-in daemon, and one message asks for an answer of 10,000 text deltas
// sent at once. Set against the time the same page needs just to receive and parse those frames on a
// bare socket. The in-page measuring is shared with the desktop app's run (tests/bench/chat_stream.mjs).
//
//   cd tests/e2e && ZUDODURE_WEB_DIST=../../build/web-dist node browser/chat-stream.bench.mjs
import { launchChromium, requireDist, serveDist } from "./support.mjs";
import { openConnectedChat, sendChat, startDaemon, startGateway } from "./chat-support.mjs";
import {
  STREAM_MESSAGE,
  WINDOW,
  appResult,
  installMeter,
  receiveAndParse,
  report,
} from "../../bench/chat_stream_page.mjs";

requireDist();
const [site, gateway, daemon, browser] = await Promise.all([
  serveDist(),
  startGateway(),
  startDaemon({ stepMs: 20 }),
  launchChromium(),
]);
try {
  const page = await openConnectedChat(browser, { site, gateway, daemon, viewport: { width: 1400, height: 900 } });
  const status = page.getByTestId("chat-status");

  // As in the desktop run: the daemon drops the socket the app opened at start-up; the next one is measured.
  await page.evaluate(`(${installMeter})()`);
  const control = daemon.info.url.replace(/^ws:/, "http:").replace(/\/ws$/, "/__control/disconnect");
  await fetch(control, { method: "POST" });
  await status.filter({ hasNotText: "● connected" }).waitFor();
  await status.filter({ hasText: "● connected" }).waitFor();
  await sendChat(page, "/clear");

  const bare = await page.evaluate(
    `new Promise((done) => (${receiveAndParse})(${JSON.stringify(STREAM_MESSAGE)}, ${WINDOW}, done))`,
  );
  if (bare.error) throw new Error(bare.error);
  await sendChat(page, STREAM_MESSAGE);
  const handle = await page.waitForFunction(`(${appResult})(${WINDOW})`, null, { timeout: 600_000, polling: 200 });
  const result = await handle.jsonValue();
  console.log(report("Chromium (built page)", bare, result));
  console.log(JSON.stringify({ engine: "chromium", bare, app: result }));
} finally {
  await browser.close();
  await Promise.all([site.close(), gateway.stop(), daemon.stop()]);
}
