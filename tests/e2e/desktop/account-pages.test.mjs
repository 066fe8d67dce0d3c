// The account pages on the real desktop app against the stand-in gateway, walked with the user's clicks:
// Secrets, Files, Quests, and Usage & credits. One signed-in window serves every page.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answerDialog,
  clickButton,
  fakeOpener,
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
});
