// The frame's own controls on the real executable, against the stand-ins: the theme switch in the Account
// menu (the page and the native window follow it), the Settings dialog's three actions (re-login, the
// agent's browser window with a daemon restart, sign-out), and a browser extension's pairing request
// raised by the stand-in daemon: shown, answered, denied with Escape, and withdrawn when the daemon drops.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  clickButton,
  fillField,
  launchApp,
  pageText,
  signIn,
  startStandinGateway,
  startXvfb,
  storedDaemonBase,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";

const rootClasses = (app) => app.execute("return [...document.documentElement.classList];");
const stored = (app, key) => app.execute("return localStorage.getItem(arguments[0]);", [key]);
const dialogShown = (app) => app.execute(`return !!document.querySelector('[role="dialog"][aria-modal="true"]');`);

describe("theme, Settings and pairing on the desktop", () => {
  let x, gateway, app;

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display });
    await signIn(app);
    await untilChatConnected(app, 60000);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  async function daemon(path, body) {
    const base = await storedDaemonBase(app);
    const res = await fetch(`${base}/__control/${path}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    assert.equal(res.status, 200, `${path}: ${res.status}`);
    return res.json();
  }

  // Picks a theme in the switch. A click the driver synthesizes while the window is restyled for the
  // previous native theme can be lost, or land beside the menu, which then closes (a full run lost the menu),
  // so the menu is opened again and the click repeated until the switch shows the choice; what the
  // choice does is checked by the caller.
  async function choose(label) {
    const checked = () =>
      app.execute(
        `return [...document.querySelectorAll('[role="menuitemradio"]')].some((b) => b.textContent === arguments[0] && b.getAttribute("aria-checked") === "true");`,
        [label],
      );
    const menuOpen = () => app.execute(`return !!document.querySelector('[role="menuitemradio"]');`);
    for (let attempt = 0; attempt < 3 && !(await checked()); attempt++) {
      if (!(await menuOpen())) await clickButton(app, "Account");
      await clickButton(app, label);
      await waitFor(checked, { timeout: 3000, what: `the switch to show ${label}` }).catch(() => {});
    }
    assert.ok(await checked(), `the switch shows ${label}`);
  }

  test("the Account menu's theme switch sets the page's and the window's theme", async () => {
    await clickButton(app, "Account");
    await untilText(app, "Appearance");
    for (const [label, theme] of [
      ["Light", "light"],
      ["Dark", "dark"],
    ]) {
      await choose(label);
      await waitFor(async () => (await rootClasses(app)).join() === theme, { what: `the ${theme} theme` });
      assert.equal(await stored(app, "zudodure-theme"), theme);
      assert.deepEqual(await app.invoke("plugin:window|theme"), { ok: theme });
    }
    // Auto hands the window back to the desktop, whose preference the page then follows: here the
    // default light theme, as the test's X server runs no settings daemon. (After Dark, a window that
    // kept the app's last choice answered dark for ever.)
    await choose("Auto");
    await waitFor(async () => (await rootClasses(app)).join() === "light", { what: "the desktop's theme" });
    assert.equal(await stored(app, "zudodure-theme"), "system");
    assert.deepEqual(await app.invoke("plugin:window|theme"), { ok: "light" });
    assert.equal(await app.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), false);
    // The menu is still open; a press outside closes it.
    assert.match(await pageText(app), /Check for updates/);
    await app.click(await app.find('[data-testid="page-column"]'));
    await waitFor(async () => !(await pageText(app)).includes("Appearance"), { what: "the menu to close" });
  });

  test("a pairing request from the daemon is shown and answered; Escape denies; a dropped daemon withdraws it", async () => {
    const { pairing_id: first } = await daemon("pairing", { version: "1.4.2" });
    await untilText(app, "Allow Chrome extension?");
    assert.match(
      await pageText(app),
      /Zideve Browser Control extension v1\.4\.2 wants to let this device's local agent/,
    );
    await clickButton(app, "Allow");
    await waitFor(async () => !(await dialogShown(app)), { what: "the dialog to close" });
    await waitFor(async () => (await daemon("state")).pairings.find((p) => p.pairing_id === first)?.approved === true, {
      what: "the daemon to hear Allow",
    });

    const { pairing_id: second } = await daemon("pairing", {});
    await untilText(app, "Allow Chrome extension?");
    await app.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;`);
    await waitFor(
      async () => (await daemon("state")).pairings.find((p) => p.pairing_id === second)?.approved === false,
      { what: "Escape to deny" },
    );
    assert.equal(await dialogShown(app), false);

    await daemon("pairing", {});
    await untilText(app, "Allow Chrome extension?");
    await daemon("disconnect", {});
    await waitFor(async () => !(await dialogShown(app)), { what: "the dropped daemon's request to go" });
    await untilChatConnected(app, 60000);
  });

  test("Settings: the browser window switch restarts the daemon, re-login signs in, sign-out keeps the daemon", async () => {
    await clickButton(app, "Settings", '[data-testid="chat-panel"]');
    await untilText(app, "Show browser window");
    const before = await storedDaemonBase(app);
    const switchOn = () =>
      app.execute(`return document.querySelector('[role="switch"]').getAttribute("aria-checked");`);
    assert.equal(await switchOn(), "true");

    await app.click(await app.find('[role="switch"]'));
    await waitFor(async () => (await stored(app, "zudodure-browser-headless")) === "true", {
      what: "the stored switch",
    });
    await waitFor(async () => !(await pageText(app)).includes("Restarting browser…"), {
      timeout: 60000,
      what: "the daemon restart",
    });
    assert.equal(await switchOn(), "false");
    assert.match(await pageText(app), /Headless — runs hidden in the background/);
    assert.doesNotMatch(await pageText(app), /⚠/);
    await untilChatConnected(app, 60000);
    const after = await storedDaemonBase(app);
    assert.notEqual(after, null);
    assert.ok((await fetch(`${after}/health`)).ok, `the restarted daemon answers at ${after} (was ${before})`);

    await fillField(app, 'input[autocomplete="username"]', "demo@zudodure.test");
    await fillField(app, 'input[autocomplete="current-password"]', "wrong-password");
    await clickButton(app, "Re-login to gateway");
    await waitFor(
      async () =>
        !!(await app.execute(`return document.querySelector('[role="dialog"] [role="alert"]')?.textContent;`)),
      {
        what: "the refusal",
      },
    );
    await app.clear(await app.find('input[autocomplete="current-password"]'));
    await fillField(app, 'input[autocomplete="current-password"]', "demo-password");
    await clickButton(app, "Re-login to gateway");
    await waitFor(
      async () => (await app.execute(`return document.querySelector('input[autocomplete="username"]').value;`)) === "",
      { what: "the form to clear after signing in" },
    );

    const model = JSON.parse(await stored(app, "zudodure-daemon-config")).model;
    const address = JSON.parse(await stored(app, "zudodure-daemon-config")).url;
    await clickButton(app, "Sign out", '[role="dialog"]');
    await waitFor(() => app.execute(`return !!document.querySelector('input[type=email]')`), {
      what: "the sign-in screen",
    });
    const config = JSON.parse(await stored(app, "zudodure-daemon-config"));
    const { url, token, configured } = config;
    assert.deepEqual(
      { url, token, model: config.model, configured },
      { url: address, token: "", model, configured: false },
    );
    assert.equal(config.gatewayJwt, undefined);
    assert.equal(await stored(app, "zudodure-gw-jwt"), null);
    // The daemon itself goes on running.
    assert.ok((await fetch(`${after}/health`)).ok);
  });
});
