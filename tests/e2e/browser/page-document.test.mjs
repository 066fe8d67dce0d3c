// The built page document and the files beside it, as the embedded asset table will hold them.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { LOGO_NAMES } from "../../../web/scripts/make-logos.mjs";
import { distDir, launchChromium, requireDist, serveDist } from "./support.mjs";

describe("built front-end", () => {
  let browser;
  let server;
  let page;
  before(async () => {
    requireDist();
    browser = await launchChromium();
    server = await serveDist();
    page = await (await browser.newContext()).newPage();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("the page document has exactly the head and body it should, in order", { timeout: 30000 }, async () => {
    const text = readFileSync(join(distDir, "index.html"), "utf8");
    await page.goto("about:blank");
    // Parsed, not run: the elements as they stand in the file.
    const parsed = await page.evaluate((html) => {
      const doc = new DOMParser().parseFromString(html, "text/html");
      const describe = (el) => ({
        tag: el.tagName.toLowerCase(),
        attributes: Object.fromEntries([...el.attributes].map((a) => [a.name, a.value])),
        text: el.tagName === "SCRIPT" && !el.src ? "(inline)" : el.textContent,
      });
      return {
        doctype: doc.doctype?.name,
        lang: doc.documentElement.getAttribute("lang"),
        head: [...doc.head.children].map(describe),
        body: [...doc.body.children].map(describe),
        bodyText: doc.body.textContent.trim(),
      };
    }, text);

    assert.equal(parsed.doctype, "html");
    assert.equal(parsed.lang, "en");
    const [script, sheet] = [parsed.head[5]?.attributes.src, parsed.head[6]?.attributes.href];
    assert.match(script ?? "", /^\/assets\/[^/]+\.js$/);
    assert.match(sheet ?? "", /^\/assets\/[^/]+\.css$/);
    assert.deepEqual(parsed.head, [
      { tag: "meta", attributes: { charset: "UTF-8" }, text: "" },
      {
        tag: "meta",
        attributes: { name: "viewport", content: "width=device-width, initial-scale=1.0" },
        text: "",
      },
      { tag: "meta", attributes: { name: "theme-color", content: "#1e1e1e" }, text: "" },
      { tag: "title", attributes: {}, text: "Zideve AI Dashboard" },
      { tag: "script", attributes: {}, text: "(inline)" },
      { tag: "script", attributes: { type: "module", crossorigin: "", src: script }, text: "" },
      { tag: "link", attributes: { rel: "stylesheet", crossorigin: "", href: sheet }, text: "" },
    ]);
    assert.deepEqual(parsed.body, [{ tag: "div", attributes: { id: "root" }, text: "" }]);
    assert.equal(parsed.bodyText, "");

    // One script and one style sheet, both those the page names.
    assert.deepEqual(readdirSync(join(distDir, "assets")).sort(), [script, sheet].map((p) => p.slice(8)).sort());
  });

  test("the page starts its script, which mounts into #root", { timeout: 30000 }, async () => {
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => document.getElementById("root").childElementCount > 0);
    assert.deepEqual(errors, []);
  });

  test("every connector logo is a 64 x 64 picture the browser can show", { timeout: 30000 }, async () => {
    assert.deepEqual(readdirSync(join(distDir, "logos")).sort(), LOGO_NAMES.map((n) => `${n}.png`).sort());
    await page.goto(`${server.origin}/index.html`);
    const sizes = await page.evaluate(
      (names) =>
        Promise.all(
          names.map(
            (name) =>
              new Promise((resolve) => {
                const img = new Image();
                img.onload = () => resolve([name, `${img.naturalWidth}x${img.naturalHeight}`]);
                img.onerror = () => resolve([name, "failed"]);
                img.src = `/logos/${name}.png`;
              }),
          ),
        ),
      LOGO_NAMES,
    );
    assert.deepEqual(
      sizes,
      LOGO_NAMES.map((name) => [name, "64x64"]),
    );
  });

  test("gcal and gcalendar are the same picture, byte for byte", () => {
    const gcal = readFileSync(join(distDir, "logos/gcal.png"));
    const gcalendar = readFileSync(join(distDir, "logos/gcalendar.png"));
    assert.ok(gcal.equals(gcalendar));
  });
});
