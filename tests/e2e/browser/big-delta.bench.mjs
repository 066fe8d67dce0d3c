// The large-answer benchmark in headless Chromium: the built front-end signs in at the stand-in gateway,
// its fake bridge starts the stand-in daemon, and each message asks for an answer that arrives as one text
// delta of 1 or 10 million characters. Reports the time from the request to the answer drawn and the
// longest time the page ran none of its timers (how long the window froze). The in-page measuring is
// shared with the desktop app's run (tests/bench/big_delta.mjs).
//
//   cd tests/e2e && ZUDODURE_WEB_DIST=../../build/web-dist node browser/big-delta.bench.mjs [chars:kind ...]
import { launchChromium, requireDist, serveDist } from "./support.mjs";
import { openConnectedChat, sendChat, startDaemon, startGateway } from "./chat-support.mjs";
import { bigReport, bigResult, casesFrom, installBigMeter } from "../../bench/big_delta_page.mjs";

/** The daemon drops the socket the app opened before the meter was installed; the next one is measured. */
async function reconnect(page, daemon) {
  const status = page.getByTestId("chat-status");
  const control = daemon.info.url.replace(/^ws:/, "http:").replace(/\/ws$/, "/__control/disconnect");
  await fetch(control, { method: "POST" });
  await status.filter({ hasNotText: "● connected" }).waitFor();
  await status.filter({ hasText: "● connected" }).waitFor();
}

requireDist();
const [site, gateway, browser] = await Promise.all([serveDist(), startGateway(), launchChromium()]);
try {
  for (const [chars, kind] of casesFrom(process.argv.slice(2))) {
    // A fresh page and daemon for each case, so one answer's leftovers do not weigh on the next.
    const daemon = await startDaemon({ stepMs: 20 });
    const page = await openConnectedChat(browser, { site, gateway, daemon, viewport: { width: 1400, height: 900 } });
    try {
      await page.evaluate(`(${installBigMeter})()`);
      await reconnect(page, daemon);
      await sendChat(page, `[scenario:big] ${chars} ${kind}`);
      const handle = await page.waitForFunction(`(${bigResult})()`, null, { timeout: 900_000, polling: 500 });
      const result = await handle.jsonValue();
      console.log(bigReport("Chromium (built page)", chars, kind, result));
      console.log(JSON.stringify({ engine: "chromium", chars: Number(chars), kind, ...result }));
    } finally {
      await page.close();
      await daemon.stop();
    }
  }
} finally {
  await browser.close();
  await Promise.all([site.close(), gateway.stop()]);
}
