// The chat's extras on the real executable, walked with the user's clicks against the stand-ins: links in
// an answer reach the system opener (a recording stand-in xdg-open) as web addresses, files of the agent's
// directory and gateway downloads; a table is copied to the clipboard and pasted back into the composer,
// and turns into cards when the chat column is dragged narrow; an image from another server waits for a
// click.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  clickButton,
  fakeOpener,
  launchApp,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  untilChatConnected,
  untilText,
  waitFor,
  xdotool,
} from "./harness.mjs";

let x;
let bus;
let gateway;
let app;
const opener = fakeOpener();

const gatewayState = async (key) => (await fetch(`${GATEWAY}/__control/state/${key}`)).json();
const composer = '[data-testid="composer"] textarea';

/** The local agent's own directory, where the native side opens files that answers link to. */
function agentDirectory() {
  const agents = join(app.dirs.data, "com.zudodure.dashboard", "agents");
  const [only] = readdirSync(agents);
  return join(agents, only);
}

/** The link of the last answer whose text is `text`, as the driver clicks it. */
const link = (text) =>
  waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll('[data-testid="chat-panel"] a')].findLast((a) => a.textContent === arguments[0]) ?? null;`,
        [text],
      ),
    { what: `the link ${text}` },
  );

async function send(message) {
  const field = await app.find(composer);
  await app.clear(field);
  await app.sendKeys(field, message);
  await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
}

before(async () => {
  [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
  app = await launchApp({
    display: x.display,
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ZUDODURE_STANDIN_STEP_MS: "0", ...opener.env },
  });
  await signIn(app);
  await untilChatConnected(app);
});

after(async () => {
  await app?.close();
  gateway?.stop();
  bus?.stop();
  x?.stop();
});

describe("chat extras on the desktop", () => {
  let fileId;

  test("an answer's links reach the opener each by its road", async () => {
    [{ file_id: fileId }] = await gatewayState("files");
    await send(`[scenario:extras] ${GATEWAY}/v1/files/${fileId}/download`);
    await untilText(app, "Here is the summary:");
    const dir = agentDirectory();
    mkdirSync(join(dir, "notes"), { recursive: true });
    mkdirSync(join(dir, ".playwright-mcp"), { recursive: true });
    writeFileSync(join(dir, "notes", "summary.md"), "# Summary\n");
    writeFileSync(join(dir, ".playwright-mcp", "page.png"), "png");

    await app.click(await link("the guide"));
    await waitFor(() => opener.opened().includes("https://docs.example/guide"), { what: "the guide in the browser" });

    await app.click(await link("my notes"));
    const notes = realpathSync(join(dir, "notes", "summary.md"));
    await waitFor(() => opener.opened().includes(notes), { what: "the notes file opened" });

    await app.click(await link("the capture"));
    const capture = realpathSync(join(dir, ".playwright-mcp", "page.png"));
    await waitFor(() => opener.opened().includes(capture), { what: "the capture opened in the agent's directory" });

    await app.click(await link("the export"));
    await waitFor(() => opener.opened().some((u) => u.startsWith(`${GATEWAY}/__files/${fileId}/content?sig=`)), {
      what: "the gateway's download link in the browser",
    });
    assert.equal(
      await app.execute(`return [...document.querySelectorAll('[data-testid="chat-panel"] a')].at(-1).title;`),
      `${GATEWAY}/v1/files/${fileId}/download`,
    );
  });

  test("an image from another server waits for a click", async () => {
    assert.equal(await app.execute(`return document.querySelectorAll('[data-testid="chat-panel"] img').length;`), 0);
    const placeholder = await waitFor(
      () => app.execute(`return document.querySelector('button[title="https://images.example/chart.png"]');`),
      { what: "the image's placeholder" },
    );
    assert.match(
      await app.execute("return arguments[0].textContent;", [placeholder]),
      /Load image from images\.example/,
    );
    await app.click(placeholder);
    await waitFor(
      () => app.execute(`return document.querySelector('[data-testid="chat-panel"] img')?.getAttribute("src");`),
      { what: "the image element" },
    );
  });

  test("a table is copied as Markdown and as CSV, and pasted back into the composer", async () => {
    const paste = async () => {
      const field = await app.find(composer);
      await app.clear(field);
      await app.sendKeys(field, "\uE009v\uE000");
      return waitFor(() => app.execute(`return document.querySelector(arguments[0]).value || null;`, [composer]), {
        what: "the pasted text",
      });
    };
    await clickButton(app, "Copy table", '[data-testid="markdown-table"]');
    await findCopied();
    assert.equal(
      await paste(),
      [
        "| Region | Sales | Note |",
        "| --- | --- | --- |",
        "| North | 1,200 | steady |",
        '| South | 950 | "best" month |',
        "| East | 700 | a \\| b |",
      ].join("\n"),
    );
    await clickButton(app, "Copy CSV", '[data-testid="markdown-table"]');
    await findCopied();
    assert.equal(
      await paste(),
      ["Region,Sales,Note", 'North,"1,200",steady', 'South,950,"""best"" month"', "East,700,a | b"].join("\n"),
    );
  });

  test("dragged narrow, the chat shows the table as cards, and as a table again when widened", async () => {
    // The column's handle, dragged with the pointer as a user drags it.
    const drag = async (toX) => {
      const from = await app.execute(
        `const r = document.querySelector('[title="Drag to resize"]').getBoundingClientRect();
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      );
      xdotool(x.display, "mousemove", String(from.x), String(from.y));
      xdotool(x.display, "mousedown", "1");
      xdotool(x.display, "mousemove", String(toX), String(from.y));
      xdotool(x.display, "mouseup", "1");
    };
    const width = await app.execute("return window.innerWidth;");
    await drag(width - 300);
    await waitFor(() => app.execute(`return document.querySelectorAll('[data-testid="table-card"]').length === 3;`), {
      what: "the table as cards",
    });
    await drag(width - 700);
    await waitFor(() => app.execute(`return !!document.querySelector('[data-testid="markdown-table"] table');`), {
      what: "the table again",
    });
  });
});

describe("the context bar on the desktop", () => {
  test("shows how full the context is after an answer's usage report", async () => {
    await send("[scenario:usage] how full is it?");
    await untilText(app, "This conversation is getting long.");
    await waitFor(
      async () =>
        (await app.execute(`return document.querySelector('[data-testid="context-text"]').textContent;`)) ===
        "118.0k/128.0k",
      { what: "the usage in the context bar" },
    );
    assert.deepEqual(
      await app.execute(
        `const fill = document.querySelector('[data-testid="context-fill"]');
         return [fill.style.width, fill.classList.contains("bg-danger-strong")];`,
      ),
      ["92%", true],
    );
  });

  test("the model picker lists the account's models and the chosen one goes with the next message", async () => {
    const picker = await app.find('[data-testid="model-picker"]');
    await waitFor(async () => (await app.execute("return arguments[0].textContent;", [picker])) === "GPT-4.1 mini", {
      what: "the gateway's first model in the picker",
    });
    await app.click(picker);
    const rows = await app.execute(
      `return [...document.querySelectorAll('[role="option"]')].map((r) => r.textContent);`,
    );
    assert.deepEqual(rows, ["Claude Sonnet3k / 15k cr·1M", "GPT-4.1 mini400 / 1.6k cr·1M", "llama-small"]);
    await app.click(
      await app.execute(
        `return [...document.querySelectorAll('[role="option"]')].find((r) => r.textContent.startsWith("Claude"));`,
      ),
    );
    assert.equal(await app.execute("return arguments[0].textContent;", [picker]), "Claude Sonnet");
    assert.equal(await app.execute(`return localStorage.getItem("zudodure-selected-model");`), "claude-sonnet");

    const url = await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).url;`);
    const daemon = url.replace(/^ws:/, "http:").replace(/\/ws$/, "");
    await send("which model?");
    await untilText(app, "You said: which model?");
    const { frames } = await (await fetch(`${daemon}/__control/frames`)).json();
    const request = frames.map((f) => JSON.parse(f.text)).findLast((f) => f.type === "chat_request");
    assert.equal(request.message, "which model?");
    assert.equal(request.model_override, "claude-sonnet");
  });
});

function findCopied() {
  return waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll('[data-testid="markdown-table"] button')].some((b) => b.textContent === "Copied");`,
      ),
    { what: "the Copied label" },
  );
}
