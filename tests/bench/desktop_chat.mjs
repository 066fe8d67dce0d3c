// The desktop app's chat as the benchmarks drive it: signed in at the stand-in gateway, its local agent's
// daemon started by the native side and connected.
import { binary, fillField, launchApp, waitFor } from "../e2e/desktop/harness.mjs";
import { pageScript } from "./chat_stream_page.mjs";

const status = (app) => app.execute(`return document.querySelector('[data-testid="chat-status"]')?.textContent;`);

const connected = (app) =>
  waitFor(async () => (await status(app)) === "● connected", { timeout: 120000, what: "the chat to connect" });

/** The app (`executable`), launched on `display`, signed in with the demo account and its chat connected. */
export async function launchConnectedApp(display, executable = binary) {
  const app = await launchApp({ display, env: { ZUDODURE_STANDIN_STEP_MS: "20" }, executable });
  await waitFor(async () => (await app.execute("return document.body.innerText;")).includes("Sign in"), {
    what: "the sign-in screen",
  });
  await fillField(app, 'input[type="email"]', "demo@zudodure.test");
  await fillField(app, 'input[type="password"]', "demo-password");
  await app.click(await app.find('form button[type="submit"]'));
  await connected(app);
  return app;
}

/**
 * Installs an in-page meter that wraps WebSocket; the socket the app opened at start-up is not measured:
 * the daemon drops it, and the app's next one is.
 */
export async function installMeterAndReconnect(app, meter) {
  await app.execute(pageScript(meter));
  const daemonUrl = await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).url;`);
  await fetch(daemonUrl.replace(/^ws:/, "http:").replace(/\/ws$/, "/__control/disconnect"), { method: "POST" });
  await waitFor(async () => (await status(app)) !== "● connected", { what: "the app to notice the drop" });
  await connected(app);
}

export async function sendChat(app, text) {
  await fillField(app, '[data-testid="composer"] textarea', text);
  await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
}
