// Both ways of signing in, on the real desktop app against the stand-in gateway. The browser sign-in
// runs its whole round trip: the provider button opens the stand-in's consent page through the opener,
// the test follows that page as a browser would, and a second launch hands the callback URL to the app.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  fakeOpener,
  fillField,
  launchApp,
  makeDirs,
  runBinary,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  waitFor,
} from "./harness.mjs";

const SIGN_IN_FORM = 'form[aria-label="Sign in to Zideve AI"]';

let x;
let bus;
let gateway;

function launch(options = {}) {
  return launchApp({ display: x.display, ...options, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ...options.env } });
}

const signedIn = (app) =>
  app.execute(`const config = JSON.parse(localStorage.getItem("zudodure-daemon-config") || "{}");
    return !document.querySelector(${JSON.stringify(SIGN_IN_FORM)}) && config.configured === true
      && !!localStorage.getItem("zudodure-gw-jwt") && config.gatewayJwt === localStorage.getItem("zudodure-gw-jwt");`);

/** Follows the consent page as the system browser would and answers the app's callback URL. */
async function consent(startUrl) {
  const page = await fetch(startUrl);
  assert.equal(page.status, 200);
  const allow = /id="allow" href="([^"]+)"/.exec(await page.text())[1];
  const redirect = await fetch(new URL(allow, GATEWAY), { redirect: "manual" });
  assert.equal(redirect.status, 302);
  return redirect.headers.get("location");
}

before(async () => {
  x = await startXvfb();
  bus = await startSessionBus();
  gateway = await startStandinGateway();
});
after(() => {
  gateway?.stop();
  bus?.stop();
  x?.stop();
});

describe("sign-in on the desktop app", () => {
  test("browser sign-in: consent page in the system browser, callback through a second launch", async () => {
    const dirs = makeDirs();
    const opener = fakeOpener();
    const app = await launch({ dirs, env: opener.env });
    try {
      await waitFor(() => app.execute(`return !!document.querySelector('[data-provider-mark="github"]')`), {
        what: "the GitHub button",
      });
      await app.click(await app.find('[data-provider-mark="github"]'));
      const startUrl = await waitFor(() => opener.opened()[0], { what: "the start address at the opener" });
      assert.match(
        startUrl,
        new RegExp(`^${GATEWAY}/auth/oauth/github/start\\?return_to=zudodure%3A%2F%2Foauth&code_challenge=[\\w-]{43}$`),
      );
      assert.match(
        await app.execute("return document.body.textContent"),
        /Complete sign-in with GitHub in your browser…/,
      );

      const callback = await consent(startUrl);
      assert.match(callback, /^zudodure:\/\/oauth\/auth\/callback#code=/);
      const second = runBinary({
        display: x.display,
        dirs,
        args: [callback],
        env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
      });
      assert.equal((await second.exited).code, 0);
      await waitFor(() => signedIn(app), { what: "the signed-in app" });
    } finally {
      await app.close();
    }
  });

  test("a refused consent comes back as the cancelled text", async () => {
    const dirs = makeDirs();
    const opener = fakeOpener();
    const app = await launch({ dirs, env: opener.env });
    try {
      await waitFor(() => app.execute(`return !!document.querySelector('[data-provider-mark="google"]')`), {
        what: "the Google button",
      });
      await app.click(await app.find('[data-provider-mark="google"]'));
      const startUrl = await waitFor(() => opener.opened()[0], { what: "the start address at the opener" });
      const page = await (await fetch(startUrl)).text();
      const deny = /id="deny" href="([^"]+)"/.exec(page)[1];
      const callback = (await fetch(new URL(deny, GATEWAY), { redirect: "manual" })).headers.get("location");
      const second = runBinary({
        display: x.display,
        dirs,
        args: [callback],
        env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
      });
      assert.equal((await second.exited).code, 0);
      await waitFor(
        () => app.execute(`return document.querySelector('[role="alert"]')?.textContent === "Sign-in was cancelled."`),
        {
          what: "the cancelled text",
        },
      );
      assert.equal(await app.execute("return /Complete sign-in/.test(document.body.textContent)"), false);
    } finally {
      await app.close();
    }
  });

  test("password sign-in, after a refused password", async () => {
    const app = await launch();
    try {
      await waitFor(() => app.execute(`return !!document.querySelector('input[type=email]')`), { what: "the form" });
      await fillField(app, "input[type=email]", "demo@zudodure.test");
      await fillField(app, "input[type=password]", "wrong");
      await app.click(await app.find("button[type=submit]"));
      await waitFor(
        () =>
          app.execute(`return document.querySelector('[role="alert"]')?.textContent === "Invalid email or password"`),
        { what: "the refusal" },
      );

      await fillField(app, "input[type=password]", "demo-password");
      await app.click(await app.find("button[type=submit]"));
      await waitFor(() => signedIn(app), { what: "the signed-in app" });
      assert.equal(
        await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).gatewayUrl`),
        GATEWAY,
      );
    } finally {
      await app.close();
    }
  });
});
