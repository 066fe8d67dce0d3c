// The Market's main road on the real desktop app, walked with the user's clicks against the stand-ins and
// nothing else faked: the native side starts the stand-in daemon for the local agent, installs reach that
// daemon's install endpoint, its MCP servers and roles are toggled, a role starts a remote agent past the
// quota question, and a connector's consent completes through the system opener (a stand-in xdg-open that
// approves the vendor's page as the user would in the browser).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  clickButton,
  cutTexts,
  fakeOpener,
  findButton,
  launchApp,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  testMcpGatewayUrl as MCP_GATEWAY,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";

let x;
let bus;
let gateway;
let app;
let daemonBase;
const opener = fakeOpener({ then: `curl -s -o /dev/null "$1?decision=allow"` });

const gatewayState = async (key) => (await fetch(`${GATEWAY}/__control/state/${key}`)).json();
const daemonInstalls = async () => (await (await fetch(`${daemonBase}/__control/state`)).json()).installs;
const daemonList = async (path, key) => (await (await fetch(`${daemonBase}${path}`)).json())[key];

/** The element matched by `css` whose text contains `text`, as the driver clicks it. */
const elementWithText = (css, text) =>
  waitFor(
    () =>
      app.execute(
        `const [css, text] = arguments;
         return [...document.querySelectorAll(css)].find((e) => e.textContent.includes(text)) ?? null;`,
        [css, text],
      ),
    { what: `${css} with ${JSON.stringify(text)}`, timeout: 15000 },
  );

const inPanel = (label) => clickButton(app, label, '[data-testid="catalog-detail"]');
const inDialog = (label) => clickButton(app, label, '[role="dialog"]');
const openTab = async (name) => app.click(await elementWithText('[role="tab"]', name));

before(async () => {
  [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
  app = await launchApp({
    display: x.display,
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address, ZUDODURE_STANDIN_STEP_MS: "0", ...opener.env },
  });
  await signIn(app);
  // The app root stores the local agent's daemon address once the native side has started it and the
  // chat tab has connected to it.
  await untilChatConnected(app);
  const url = await app.execute(`return JSON.parse(localStorage.getItem("zudodure-daemon-config")).url;`);
  daemonBase = url.replace(/^ws:/, "http:").replace(/\/ws$/, "");
  await clickButton(app, "Market", '[data-testid="sidebar"]');
  await untilText(app, "Browse, install & manage skills, services & roles");
});

after(async () => {
  await app?.close();
  gateway?.stop();
  bus?.stop();
  x?.stop();
});

describe("the Market on the desktop", () => {
  test("MCPs: a local service installs on the local agent's daemon and is turned off and on there", async () => {
    // The daemon's own MCP server (the browser automation its configuration holds) reads as installed.
    await waitFor(
      () =>
        app.execute(
          `return [...document.querySelectorAll('[data-testid="catalog-card"]')]
             .some((c) => c.textContent.includes("Browser Automation") && c.textContent.includes("✓"));`,
        ),
      { timeout: 15000, what: "Browser Automation installed" },
    );
    // The grid's columns follow the strip the open chat column leaves the page: every card is readable.
    assert.deepEqual(await cutTexts(app, '[data-testid="catalog-card"] span'), []);
    await app.click(await elementWithText('[data-testid="catalog-card"]', "Fetch"));
    // The panel is never wider than that strip, so its actions stay in view, down to the smallest window.
    const first = await app.rect();
    await app.setRect({ width: 900, height: 600 });
    await waitFor(async () => (await app.execute("return innerWidth")) === 900, { what: "the smallest window" });
    await findButton(app, "Install", '[data-testid="catalog-detail"]');
    assert.deepEqual(await cutTexts(app, '[data-testid="catalog-detail"] button'), []);
    await app.setRect({ width: first.width, height: first.height });
    await inPanel("Install");
    await untilText(app, "Installed ✓");
    const [install] = await daemonInstalls();
    assert.equal(install.type, "mcp");
    assert.equal(install.name, "fetch");
    assert.match(install.content, /server-fetch/);

    await inPanel("Disable");
    await waitFor(async () => (await daemonList("/mcps", "mcps")).find((m) => m.name === "fetch")?.enabled === false, {
      what: "fetch disabled on the daemon",
    });
    await inPanel("Enable");
    await waitFor(async () => (await daemonList("/mcps", "mcps")).find((m) => m.name === "fetch")?.enabled === true, {
      what: "fetch enabled again",
    });
    // The panel takes the narrow main area's room; the user closes it to reach the tabs again.
    await inPanel("Close");
  });

  test("Skills: an install reaches the daemon with the session token and lands in My Skills", async () => {
    await openTab("Skills");
    await clickButton(app, "Install Meeting Notes");
    await findInstalled("Installed — Meeting Notes is in your library");
    const install = (await daemonInstalls()).find((i) => i.name === "meeting-notes");
    assert.equal(install.package_format, "single");
    assert.match(install.gateway_jwt, /^ey/);

    await openTab("My Skills");
    await untilText(app, "meeting-notes");
  });

  test("Roles: load and unload on the local agent, then a remote agent past the quota question", async () => {
    await openTab("Roles");
    await app.click(await elementWithText("li", "Researcher"));
    await inDialog("Load onto local agent");
    await waitFor(async () => (await daemonList("/roles", "roles")).find((r) => r.name === "researcher")?.active, {
      what: "researcher loaded",
    });
    await inDialog("Unload from local agent");
    await waitFor(async () => !(await daemonList("/roles", "roles")).find((r) => r.name === "researcher")?.active, {
      what: "researcher unloaded",
    });

    await inDialog("Start a remote agent as Researcher →");
    await untilText(app, "This exceeds your plan's 1 free remote agent — running it costs ~120 credits/hour");
    await inDialog("Start anyway");
    await waitFor(
      () => app.execute(`return document.querySelector('[data-testid="chat-title"]')?.textContent === "Researcher";`),
      { timeout: 15000, what: "the new agent's chat tab" },
    );
    const started = (await gatewayState("agents")).filter((a) => a.label === "Researcher" && a.type === "remote");
    assert.equal(started.length, 1);
    assert.equal(started[0].running, true);
  });

  test("Services: connecting opens the vendor's page through the system opener; the approval comes back", async () => {
    await openTab("Services");
    await clickButton(app, "Connect GitHub");
    await waitFor(() => opener.opened().length === 1, { what: "the consent page handed to the opener" });
    assert.equal(opener.opened()[0], `${MCP_GATEWAY}/__consent/github`);
    await waitFor(async () => (await gatewayState("connectors")).find((c) => c.name === "github").status === "active", {
      what: "the opener's approval",
    });
    // The consent poll brings the new status in within its 3-second period.
    await findInstalled("Connected GitHub");
  });
});

async function findInstalled(label) {
  await waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll("button")].some((b) => b.getAttribute("aria-label") === arguments[0]);`,
        [label],
      ),
    { timeout: 15000, what: label },
  );
}
