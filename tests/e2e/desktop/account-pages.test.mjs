// The account pages on the real desktop app against the stand-in gateway, walked with the user's clicks:
// Secrets, Files, Quests, and Usage & credits. One signed-in window serves every page.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answerDialog,
  clickButton,
  cutTexts,
  fakeOpener,
  fillField,
  findButton,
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
const opener = fakeOpener();

const stateOf = async (key) => (await fetch(`${GATEWAY}/__control/state/${key}`)).json();

/** Makes the stand-in gateway answer matching requests as `fault` says (see tools/standin/README.md). */
const fault = (spec) =>
  fetch(`${GATEWAY}/__control/faults`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(spec),
  });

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
  app = await launchApp({ display: x.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ...opener.env } });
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
    // Beside the open chat column the field names are shown whole and the buttons stay in view.
    assert.deepEqual(
      await cutTexts(app, '[data-testid="stored-secret"] span, [data-testid="stored-secret"] button'),
      [],
    );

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

  test("Files: both views, a download through the system opener, a refused link reported, a confirmed delete", async () => {
    await clickButton(app, "Files", '[data-testid="sidebar"]');
    await untilText(app, "7 items");
    await untilText(app, "· Expires in 5d");

    await clickButton(app, "By type");
    await untilText(app, "Archives (1)");
    const headings = await app.execute(
      `return [...document.querySelectorAll('[data-testid="file-group"] h2')].map((h) => h.textContent);`,
    );
    assert.deepEqual(headings, [
      "Documents (2)",
      "Spreadsheets (1)",
      "Images (1)",
      "Data (1)",
      "Archives (1)",
      "Media (1)",
    ]);
    await clickButton(app, "All");

    const files = await stateOf("files");
    const report = files.find((f) => f.filename === "weekly-report.md");
    await app.click(await buttonInRow('[data-testid="file-row"]', "weekly-report.md", "Download"));
    await waitFor(() => opener.opened().some((u) => u.startsWith(`${GATEWAY}/__files/${report.file_id}/content?`)), {
      what: "the report's link handed to the opener",
    });
    const link = opener.opened().find((u) => u.includes(report.file_id));
    assert.match(await (await fetch(link)).text(), /^# Weekly report/);

    // A link the system will not open is reported on the page instead of vanishing.
    const photo = files.find((f) => f.filename === "team-photo.jpg");
    await fault({
      method: "GET",
      path: `/v1/files/${photo.file_id}/download`,
      status: 200,
      body: JSON.stringify({ download_url: "file:///etc/hostname" }),
      contentType: "application/json",
    });
    await app.click(await buttonInRow('[data-testid="file-row"]', "team-photo.jpg", "Download"));
    await untilText(app, 'Could not download "team-photo.jpg": only http(s) URLs may be opened');
    assert.ok(!opener.opened().includes("file:///etc/hostname"));

    await clickButton(app, "Delete q3-budget.xlsx");
    await app.click(await buttonInRow('[data-testid="file-row"]', "q3-budget.xlsx", "Confirm"));
    await untilText(app, "6 items");
    assert.ok(!(await stateOf("files")).some((f) => f.filename === "q3-budget.xlsx"));
  });

  test("Quests: check in, collect from a row and from the dialog, a refused claim kept in view, the referral link", async () => {
    await clickButton(app, "Quests", '[data-testid="sidebar"]');
    await untilText(app, "300 credits earned · 100 waiting");
    await untilText(app, "3 days");
    // Beside the open chat column the reward and the action move under the text rather than squeezing it
    // to a few letters, and stay in view.
    const textShares = await app.execute(
      `return [...document.querySelectorAll('[data-testid="objective-row"]')]
         .map((row) => row.children[1].getBoundingClientRect().width / row.clientWidth);`,
    );
    assert.ok(textShares.length > 0 && textShares.every((share) => share > 0.6), `text shares ${textShares}`);
    assert.deepEqual(await cutTexts(app, '[data-testid="objective-row"] > div:last-child *'), []);

    await clickButton(app, "Check in");
    await untilText(app, "Checked in today. Come back tomorrow to keep the streak.");
    await untilText(app, "4 days");
    assert.equal((await stateOf("quests")).checkin_streak, 4);

    // A claim the gateway does not accept leaves its message up after the reload.
    await fault({
      method: "POST",
      path: "/v1/quests/first-chat/claim",
      status: 200,
      body: JSON.stringify({ status: "completed" }),
      contentType: "application/json",
    });
    await clickButton(app, "Collect", '[data-testid="objective-row"]:has([aria-label="Say hello — details"])');
    await untilText(app, "That quest is not ready yet.");
    await new Promise((r) => setTimeout(r, 500));
    assert.ok((await app.execute("return document.body.innerText")).includes("That quest is not ready yet."));

    // Opened from its row, the dialog collects and stays open on the new state.
    await app.click(await findButton(app, "Say hello — details"));
    await untilText(app, "Done. Collect the reward whenever you like — it keeps.");
    await clickButton(app, "Collect 100 credits", '[role="dialog"]');
    await untilText(app, "Collected — the credits are on your balance.");
    assert.ok(!(await app.execute("return document.body.innerText")).includes("That quest is not ready yet."));
    await clickButton(app, "Close", '[role="dialog"]');
    await waitFor(async () => !(await app.execute(`return !!document.querySelector('[role="dialog"]')`)), {
      what: "the dialog closed",
    });
    await untilText(app, "300 credits earned");
    const claimed = (await stateOf("quests")).quests[0].objectives.find((o) => o.key === "first-chat");
    assert.equal(claimed.status, "claimed");

    assert.equal(
      await app.execute(`return document.querySelector('[data-testid="referral-card"] input').value`),
      "https://example.test/r/demo",
    );
    await untilText(app, "4 signed up");
  });

  test("Usage & credits: reached from the Account menu, its cards and bar, and the refresh button", async () => {
    await clickButton(app, "Account", '[data-testid="sidebar"]');
    await clickButton(app, "Usage & credits");
    await untilText(app, "Usage & Credits");
    await untilText(app, `Your own usage on ${GATEWAY}`);
    await untilText(app, "Starter");
    // The web view's locale decides the digit grouping, so the figures are matched without it.
    await waitFor(async () => /of 50,?000 monthly cap/.test(await app.execute("return document.body.innerText")), {
      what: "the monthly cap",
    });
    await untilText(app, "Monthly plan usage");
    assert.equal(await app.execute(`return document.querySelector('[data-testid="usage-share"]').textContent`), "25%");

    await fetch(`${GATEWAY}/__control/state/budget`, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ plan_name: "Free", credits_limit: 1000, monthly_credits_used: 1500 }),
    });
    await clickButton(app, "Refresh");
    await untilText(app, "You have reached your plan's monthly usage cap.");
    await untilText(app, "cap reached");
    assert.equal(await app.execute(`return document.querySelector('[data-testid="usage-share"]').textContent`), "100%");
  });
});
