// The account pages on the real desktop app against the stand-in gateway, walked with the user's clicks:
// Secrets, Files, Quests, and Usage & credits. One signed-in window serves every page.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answerDialog,
  clickButton,
  fillField,
  launchApp,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  signIn,
  testGatewayUrl as GATEWAY,
  untilText,
  visibleWindows,
  waitFor,
} from "./harness.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";

let x;
let bus;
let gateway;
let app;

const stateOf = async (key) => (await fetch(`${GATEWAY}/__control/state/${key}`)).json();

/** The button `label` in the list row (matched by `rowCss`) whose text begins with `rowText`. */
const buttonInRow = (rowCss, rowText, label) =>
  waitFor(
    () =>
      app.execute(
        `const [rowCss, rowText, label] = arguments;
         const row = [...document.querySelectorAll(rowCss)].find((r) => r.textContent.startsWith(rowText));
         return row ? [...row.querySelectorAll("button")].find((b) => b.textContent.trim() === label) ?? null : null;`,
        [rowCss, rowText, label],
      ),
    { what: `${label} in the row ${rowText}` },
  );

const inputValues = (placeholder) =>
  app.execute(`return [...document.querySelectorAll('input[placeholder="${placeholder}"]')].map((i) => i.value);`);

before(async () => {
  [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
  app = await launchApp({ display: x.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  await signIn(app);
});

after(async () => {
  await app?.close();
  gateway?.stop();
  bus?.stop();
  x?.stop();
});

describe("account pages on the desktop", () => {
  test("Secrets: save a bundle, replace one, delete with the native question, and the agent's request link", async () => {
    await clickButton(app, "Secrets", '[data-testid="sidebar"]');
    await untilText(app, "IMAP_HOST, IMAP_USER, IMAP_PASSWORD, SMTP_HOST");

    await fillField(app, 'input[placeholder="gmail"]', "acme");
    await fillField(app, 'input[placeholder="IMAP_PASSWORD"]', "API_KEY");
    await fillField(app, 'input[placeholder="value"]', "k-1");
    await clickButton(app, "+ Add field");
    await fillField(app, '[data-testid="secret-field"]:nth-of-type(2) input[placeholder="IMAP_PASSWORD"]', "API_USER");
    await fillField(app, '[data-testid="secret-field"]:nth-of-type(2) input[placeholder="value"]', "me");
    await clickButton(app, "Save credentials");
    await untilText(app, 'Saved credentials for "acme".');
    await untilText(app, "API_KEY, API_USER");
    assert.deepEqual((await stateOf("secrets")).find((s) => s.name === "acme").fields, {
      API_KEY: "k-1",
      API_USER: "me",
    });

    await app.click(await buttonInRow('[data-testid="stored-secret"]', "gmail", "Replace"));
    await untilText(app, 'Editing "gmail" — re-enter all values to replace the stored bundle.');
    assert.deepEqual(await inputValues("IMAP_PASSWORD"), ["IMAP_HOST", "IMAP_USER", "IMAP_PASSWORD", "SMTP_HOST"]);
    await clickButton(app, "Clear");

    const known = visibleWindows(x.display, WINDOW_TITLE);
    await app.click(await buttonInRow('[data-testid="stored-secret"]', "acme", "Delete"));
    await answerDialog(x.display, WINDOW_TITLE, known, ["Return"]);
    await waitFor(async () => !(await stateOf("secrets")).some((s) => s.name === "acme"), { what: "acme deleted" });
    await waitFor(async () => !(await app.execute("return document.body.innerText")).includes("API_KEY, API_USER"), {
      what: "acme gone from the list",
    });

    // An agent's request link opens the window on the Secrets page with the form filled in.
    const page = (await app.url()).replace(/[?#].*$/, "");
    await app.navigate(`${page}?page=secrets&service=gmail&fields=IMAP_HOST,,IMAP_PASSWORD`);
    await untilText(app, "An agent requested gmail. Enter the values below");
    assert.deepEqual(await inputValues("IMAP_PASSWORD"), ["IMAP_HOST", "IMAP_PASSWORD"]);
    assert.equal(await app.execute(`return document.querySelector('input[placeholder="gmail"]').value`), "gmail");
  });
});
