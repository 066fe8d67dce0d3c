// The chat streaming benchmark in the real app (WebKitGTK, the desktop test build under Xvfb): the user
// signs in at the stand-in gateway, the native side starts the stand-in daemon, and one message asks for
// an answer of 10,000 text deltas sent at once. Set against the time the same web view needs just to
// receive and parse those frames on a bare socket, in the same page.
// Usage: node tests/bench/chat_stream.mjs [TEST_BINARY]   (default build-auto/zudodure-dashboard)
import { resolve } from "node:path";
import { binary, startStandinGateway, startXvfb, waitFor } from "../e2e/desktop/harness.mjs";
import { installMeterAndReconnect, launchConnectedApp, sendChat } from "./desktop_chat.mjs";
import {
  STREAM_MESSAGE,
  WINDOW,
  appResult,
  installMeter,
  pageScript,
  receiveAndParse,
  report,
} from "./chat_stream_page.mjs";

// The harness read its default binary when it was imported; the argument is handed to the launch itself.
const executable = process.argv[2] ? resolve(process.argv[2]) : binary;

const [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
let app;
try {
  app = await launchConnectedApp(x.display, executable);
  await installMeterAndReconnect(app, installMeter);
  await sendChat(app, "/clear");

  const bare = await app.executeAsync(pageScript(receiveAndParse, STREAM_MESSAGE, WINDOW));
  if (bare.error) throw new Error(bare.error);
  await sendChat(app, STREAM_MESSAGE);
  const result = await waitFor(() => app.execute(pageScript(appResult, WINDOW)), {
    timeout: 600000,
    interval: 200,
    what: "the streamed answer",
  });
  console.log(report("WebKitGTK (desktop app)", bare, result));
  console.log(JSON.stringify({ engine: "webkit", bare, app: result }));
} finally {
  await app?.close();
  gateway.stop();
  x.stop();
}
