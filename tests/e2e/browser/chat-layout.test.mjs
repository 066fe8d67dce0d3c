// The dashboard at the smallest window the shell allows (900 x 600), after starting larger: the chat
// column and the page column both stay usable, and the conversation lays out its notes, long words and
// pasted text soundly.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium, requireDist, serveDist } from "./support.mjs";
import { openConnectedChat, sendChat, startDaemon, startGateway } from "./chat-support.mjs";

const MIN = { width: 900, height: 600 };
const LONG_WORD = "x".repeat(300);

describe("chat at 900 x 600", () => {
  let browser, site, gateway, daemon, page;

  before(async () => {
    requireDist();
    [site, gateway, daemon, browser] = await Promise.all([
      serveDist(),
      startGateway(),
      startDaemon({ stepMs: 5 }),
      launchChromium(),
    ]);
    // The chat column takes two thirds of the window it starts in; the window then shrinks.
    page = await openConnectedChat(browser, { site, gateway, daemon, viewport: { width: 1280, height: 800 } });
    await page.setViewportSize(MIN);
  });

  after(async () => {
    await browser?.close();
    await Promise.all([site?.close(), gateway?.stop(), daemon?.stop()]);
  });

  /** The element's box lies wholly inside the window. */
  async function inWindow(locator) {
    const box = await locator.boundingBox();
    assert.ok(box, "the element is shown");
    assert.ok(box.x >= 0 && box.y >= 0, `inside at the top left: ${JSON.stringify(box)}`);
    assert.ok(box.x + box.width <= MIN.width + 0.5, `inside at the right: ${JSON.stringify(box)}`);
    assert.ok(box.y + box.height <= MIN.height + 0.5, `inside at the bottom: ${JSON.stringify(box)}`);
  }

  test("Send, the text field and the panel's buttons stay in the window, and the page keeps room", async () => {
    const panel = page.getByTestId("chat-panel");
    for (const name of ["Settings", "Clear chat", "Close panel"]) await inWindow(panel.getByRole("button", { name }));
    await inWindow(page.getByRole("button", { name: "Send" }));
    await inWindow(page.getByTestId("composer").getByRole("textbox"));
    const pageColumn = await page.getByTestId("page-column").boundingBox();
    assert.ok(pageColumn.width >= 300, `the page column keeps its room: ${pageColumn.width}px`);
    const column = await page.getByTestId("chat-column").boundingBox();
    assert.ok(column.width >= 280, `the chat column keeps its minimum: ${column.width}px`);
  });

  test("dragging the column far to the left stops where the page keeps its room, and comes back at once", async () => {
    const handle = page.getByRole("separator");
    const start = await handle.boundingBox();
    const y = start.y + start.height / 2;
    await page.mouse.move(start.x + 2, y);
    await page.mouse.down();
    await page.mouse.move(0, y, { steps: 5 });
    await page.mouse.up();
    const pageColumn = await page.getByTestId("page-column").boundingBox();
    assert.ok(pageColumn.width >= 300, `the page keeps its room: ${pageColumn.width}px`);
    const wide = (await page.getByTestId("chat-column").boundingBox()).width;

    const moved = await handle.boundingBox();
    await page.mouse.move(moved.x + 2, y);
    await page.mouse.down();
    await page.mouse.move(moved.x + 52, y, { steps: 5 });
    await page.mouse.up();
    const narrower = (await page.getByTestId("chat-column").boundingBox()).width;
    assert.ok(Math.abs(wide - narrower - 50) <= 2, `50px to the right narrows it by 50px: ${wide} → ${narrower}`);
    await inWindow(page.getByRole("button", { name: "Send" }));
  });

  test("system notes keep their height in a full list", async () => {
    for (const command of ["/help", "/status", "/tools", "/help", "/status"]) await sendChat(page, command);
    await page.getByText("Available Tools", { exact: false }).first().waitFor();
    for (let i = 0; i < 4; i++) {
      await sendChat(page, `filler message ${i}`);
      await page.getByTestId("message-list").getByText(`You said: filler message ${i}`).waitFor();
    }
    const list = page.getByTestId("message-list");
    assert.ok(await list.evaluate((el) => el.scrollHeight > el.clientHeight), "the list is full and scrolls");
    const notes = await list.evaluate((el) =>
      [...el.querySelectorAll("[data-testid=system-note]")].map((note) => ({
        text: note.textContent.slice(0, 20),
        shown: note.clientHeight,
        content: note.scrollHeight,
      })),
    );
    assert.ok(notes.length >= 5);
    for (const note of notes) assert.ok(note.shown >= note.content, `a note is squashed: ${JSON.stringify(note)}`);
  });

  test("a 300-character word wraps in both bubbles; the list never scrolls sideways", async () => {
    await sendChat(page, LONG_WORD);
    await page.getByTestId("message-list").getByText(`You said: ${LONG_WORD}`).waitFor();
    const list = page.getByTestId("message-list");
    const widths = await list.evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
    assert.ok(widths.scroll <= widths.client, `the list is ${widths.scroll}px wide in ${widths.client}px`);
    for (const bubble of [".chat-bubble-user", ".chat-bubble-agent"]) {
      const box = await list.locator(bubble).last().boundingBox();
      assert.ok(box.x + box.width <= MIN.width, `${bubble} ends inside the window`);
    }
  });

  test("a user's pasted lines keep their breaks in the bubble", async () => {
    await sendChat(page, "first line\nsecond line\nthird line");
    const bubble = page.getByTestId("message-list").locator(".chat-bubble-user").last();
    await bubble.waitFor();
    assert.equal(await bubble.innerText(), "first line\nsecond line\nthird line");
    const lineHeight = await bubble.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
    const box = await bubble.boundingBox();
    assert.ok(box.height >= 3 * lineHeight, `three lines tall: ${box.height}px`);
  });
});
