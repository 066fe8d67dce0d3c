// The chat's main road in headless Chromium against the stand-ins: sign in, the local agent's daemon is
// started through the (fake) shell bridge, its chat tab connects, answers stream with thinking, tool calls
// and an approval, and Stop ends a run.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium, requireDist, serveDist } from "./support.mjs";
import { preparePage, sendChat, signInWithPassword, startDaemon, startGateway } from "./chat-support.mjs";

describe("chat in the browser", () => {
  let browser, site, gateway, page;
  const daemons = [];
  const started = [];

  before(async () => {
    requireDist();
    [site, gateway, browser] = await Promise.all([serveDist(), startGateway(), launchChromium()]);
    page = await browser.newPage();
    await preparePage(page, {
      gatewayUrl: gateway.url,
      mcpGatewayUrl: gateway.mcpUrl,
      startDaemonFor: async (agentId) => {
        started.push(agentId);
        if (daemons.length === 0) daemons.push(await startDaemon());
        return daemons[0].info;
      },
    });
    await page.goto(site.origin);
  });

  after(async () => {
    await browser?.close();
    await Promise.all([site?.close(), gateway?.stop(), ...daemons.map((d) => d.stop())]);
  });

  const chat = () => page.getByTestId("chat-panel");
  // Answers are looked up in the list: a finished one is also in the screen readers' live region.
  const messages = () => page.getByTestId("message-list");

  test("signing in starts the local agent's daemon and its chat tab connects", async () => {
    await signInWithPassword(page);
    await chat().getByTestId("chat-status").filter({ hasText: "● connected" }).waitFor();
    assert.equal(started.length, 1);
    assert.equal(await chat().getByTestId("chat-title").textContent(), "Local agent");
    assert.equal(await page.getByTestId("daemon-dot").getAttribute("title"), "Daemon: connected");
  });

  test("an answer streams back with its thinking and a tool call", async () => {
    await sendChat(page, "[scenario:tool] what is in my notes?");
    await messages().getByText("Your notes list two items: buy milk and call Alex.").waitFor();
    await messages()
      .getByText(/^Thought for \d+\.\ds$/)
      .waitFor();
    const call = messages().getByText(/^Used Read file · notes\.md/);
    await call.click();
    await messages().getByText("- buy milk", { exact: false }).first().waitFor();
    await chat().getByRole("button", { name: "Copy" }).waitFor();
  });

  test("a shell approval is answered and the run goes on", async () => {
    await sendChat(page, "[scenario:shell] list my documents");
    const card = messages().getByText("Shell command approval required").locator("xpath=../..");
    await card.getByText("ls -la ~/Documents").waitFor();
    await card.getByRole("button", { name: "Approve" }).click();
    await card.getByText("Approved").waitFor();
    await messages().getByText("The command ran: your Documents folder holds report.pdf.").waitFor();
    const answers = (await daemons[0].frames()).filter((f) => f.type === "shell_approval_response");
    assert.equal(answers.length, 1);
    assert.equal(answers[0].approved, true);
  });

  test("raw HTML, a script and a javascript: link in an answer stay inert text", async () => {
    // The stand-in daemon echoes the message back in its Markdown answer.
    const hostile =
      '<img src="x" onerror="window.__pwned = 1"> <script>window.__pwned = 2</script> [press me](javascript:window.__pwned=3)';
    await sendChat(page, hostile);
    const answer = chat().locator(".chat-bubble-agent").last();
    await answer.getByText("press me").waitFor();
    await answer.getByText("press me").click();
    await page.getByRole("button", { name: "Copy" }).waitFor();
    assert.equal(await answer.locator("img, script, a").count(), 0);
    assert.match(await answer.innerText(), /<img src="x" onerror="window.__pwned = 1">/);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(new URL(page.url()).origin, site.origin);
  });

  // The build trims the Markdown libraries it bundles (web/patches/); this reads the built page.
  test("an answer's GitHub Markdown is drawn: table, task list, strikethrough, autolink, footnotes", async () => {
    // The answer starts with "You said: " and this first line.
    const markdown = [
      "GitHub Markdown:",
      "",
      "| a | b | c |",
      "|---|--:|:-:|",
      "| 1 | **2** | `3` |",
      "",
      "- [x] done",
      "- [ ] open",
      "",
      '~~gone~~ see www.example.com, a note[^1] and <svg><circle r="1"/></svg>',
      "",
      "[^1]: the *note*",
    ].join("\n");
    await sendChat(page, markdown);
    const answer = chat().locator(".chat-bubble-agent").last();
    await answer.getByText("the note").waitFor();
    await page.getByRole("button", { name: "Copy" }).last().waitFor();
    const cells = answer.locator("table td");
    assert.deepEqual(await cells.allInnerTexts(), ["1", "2", "3"]);
    assert.equal(await cells.nth(1).evaluate((td) => td.style.textAlign), "right");
    assert.equal(await cells.nth(2).evaluate((td) => td.style.textAlign), "center");
    const boxes = answer.locator('input[type="checkbox"]');
    assert.deepEqual(await boxes.evaluateAll((all) => all.map((box) => box.checked)), [true, false]);
    assert.equal(await answer.locator("del").innerText(), "gone");
    assert.equal(
      await answer.getByRole("link", { name: "www.example.com" }).getAttribute("href"),
      "http://www.example.com",
    );
    const reference = answer.locator("sup a");
    assert.equal(await reference.innerText(), "1");
    assert.equal(await reference.getAttribute("href"), "#user-content-fn-1");
    assert.equal(await answer.locator("section[data-footnotes] li").getAttribute("id"), "user-content-fn-1");
    // Only screen readers see the notes' heading.
    assert.equal(await answer.locator("section[data-footnotes] h2").getAttribute("class"), "sr-only");
    assert.equal(await answer.locator("svg, circle").count(), 0);
    assert.match(await answer.innerText(), /<svg><circle r="1"\/><\/svg>/);
  });

  test("Stop ends a running answer", async () => {
    await sendChat(page, "[scenario:cancel] keep working");
    const stop = page.getByRole("button", { name: "Stop" });
    await messages().getByText("Working on it", { exact: false }).waitFor();
    await stop.click();
    await page.getByRole("button", { name: "Send" }).waitFor();
    const cancels = (await daemons[0].frames()).filter((f) => f.type === "cancel");
    assert.equal(cancels.length, 1);
    const text = await messages().getByText("Working on it", { exact: false }).textContent();
    await page.waitForTimeout(500);
    assert.equal(await messages().getByText("Working on it", { exact: false }).textContent(), text);
  });

  test("an approval card of a stopped run can no longer be answered, and says so", async () => {
    await sendChat(page, "[scenario:shell] list my documents again");
    const card = messages().getByText("Shell command approval required").last().locator("xpath=../..");
    await card.getByRole("button", { name: "Approve" }).waitFor();
    await page.getByRole("button", { name: "Stop" }).click();
    await card.getByText("The run has ended — this request can no longer be answered.").waitFor();
    assert.equal(await card.getByRole("button", { name: "Approve" }).count(), 0);
    assert.equal(await card.getByText("Approved").count(), 0);
  });

  test("Stop ends the run at once when the daemon's socket is gone", async () => {
    await sendChat(page, "[scenario:cancel] keep working");
    await messages().getByText("Working on it", { exact: false }).last().waitFor();
    // The daemon goes away mid-run: no cancel can reach it, and no end event will come.
    const control = daemons[0].info.url.replace(/^ws:/, "http:").replace(/\/ws$/, "/__control/disconnect");
    await fetch(control, { method: "POST" });
    await chat().getByTestId("chat-status").filter({ hasNotText: "● connected" }).waitFor();
    await page.getByRole("button", { name: "Stop" }).click();
    // At once: by the next look at the page, however busy the machine, not after a reconnection (2 s).
    assert.equal(await page.getByRole("button", { name: "Send" }).count(), 1);
    assert.equal(await page.getByTestId("composer-status").count(), 0);
    // The connection comes back by itself.
    await chat().getByTestId("chat-status").filter({ hasText: "● connected" }).waitFor();
  });
});
