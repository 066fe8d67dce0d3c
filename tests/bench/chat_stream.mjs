// The chat streaming benchmark in the real app (WebKitGTK, the desktop test build under Xvfb): the user
// signs in at the stand-in gateway, the native side starts the stand-in daemon, and one message asks for
// an answer of 10,000 text deltas sent at once. Set against the time the same web view needs just to
// receive and parse those frames on a bare socket, in the same page.
// Usage: node tests/bench/chat_stream.mjs [TEST_BINARY]   (default build-auto/zudodure-dashboard)
import { resolve } from "node:path";
import { binary, fillField, launchApp, startStandinGateway, startXvfb, waitFor } from "../e2e/desktop/harness.mjs";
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

const connected = (app) =>
  waitFor(
    () => app.execute(`return document.querySelector('[data-testid="chat-status"]')?.textContent === "● connected";`),
    { timeout: 120000, what: "the chat to connect" },
  );

async function send(app, text) {
  await fillField(app, '[data-testid="composer"] textarea', text);
  await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
}

const [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
let app;
try {
  app = await launchApp({ display: x.display, env: { ZUDODURE_STANDIN_STEP_MS: "20" }, executable });
  await waitFor(async () => (await app.execute("return document.body.innerText;")).includes("Sign in"), {
    what: "the sign-in screen",
  });
  await fillField(app, 'input[type="email"]', "demo@zudodure.test");
  await fillField(app, 'input[type="password"]', "demo-password");
  await app.click(await app.find('form button[type="submit"]'));
  await connected(app);

  // The socket the app opened at start-up is not measured: the daemon drops it, and the app's next one is.
  await app.execute(pageScript(installMeter));
  const daemonUrl = await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).url;`);
  const control = daemonUrl.replace(/^ws:/, "http:").replace(/\/ws$/, "/__control/disconnect");
  await fetch(control, { method: "POST" });
  await waitFor(
    () => app.execute(`return document.querySelector('[data-testid="chat-status"]')?.textContent !== "● connected";`),
    { what: "the app to notice the drop" },
  );
  await connected(app);
  await send(app, "/clear");

  const bare = await app.executeAsync(pageScript(receiveAndParse, STREAM_MESSAGE, WINDOW));
  if (bare.error) throw new Error(bare.error);
  await send(app, STREAM_MESSAGE);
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
