// The Tools page's main road on the real executable under Xvfb, with nothing faked: the user signs in,
// the native side starts the stand-in daemon, the rail opens Tools, the list comes from the daemon, search
// and a filter chip narrow it, a group opens, and the shell tool's drawer changes the daemon's execution
// policy. A policy the daemon cannot give is reported in the drawer and read again with Retry.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fillField, launchApp, makeDirs, startStandinGateway, startXvfb, waitFor } from "./harness.mjs";

/**
 * The HTTP origin of the local agent's daemon once it answers and the page's settings hold its address and
 * token: the native side writes both into the agent's configuration, the app root stores them once the
 * start has answered. (The stored settings hold the default port before that, which is often the daemon's
 * too, with the default token, which is not: the address alone does not tell that the start has answered.)
 */
async function daemonInUse(app, dirs) {
  const agents = join(dirs.data, "com.zudodure.dashboard", "agents");
  let daemon = null;
  for (const agent of existsSync(agents) ? readdirSync(agents) : []) {
    try {
      daemon = JSON.parse(readFileSync(join(agents, agent, "config", "agent.config.json"), "utf8")).daemon;
    } catch {
      // Not written yet.
    }
  }
  if (daemon === null) return null;
  const port = daemon.port;
  const stored = JSON.parse((await app.execute(`return localStorage.getItem("zudodure-daemon-config");`)) ?? "{}");
  if (stored.url !== `ws://127.0.0.1:${port}/ws` || stored.token !== daemon.auth_token) return null;
  const base = `http://127.0.0.1:${port}`;
  const healthy = await fetch(`${base}/health`).then(
    (r) => r.ok,
    () => false,
  );
  return healthy ? base : null;
}

const text = (app) => app.execute("return document.body.innerText;");
const untilText = (app, wanted, timeout = 20000) =>
  waitFor(async () => (await text(app)).includes(wanted), { timeout, what: JSON.stringify(wanted) });

/** A button found by its visible text (inside `scope`, a CSS selector), clicked through the driver. */
async function clickButton(app, label, scope = "body") {
  const found = await waitFor(
    () =>
      app.execute(
        `const [scope, label] = arguments;
         const b = [...document.querySelectorAll(scope + " button")].find((b) => b.textContent.trim() === label);
         if (!b) return null;
         b.setAttribute("data-e2e-target", "1");
         return true;`,
        [scope, label],
      ),
    { what: `the button ${label}` },
  );
  assert.ok(found);
  const element = await app.find('[data-e2e-target="1"]');
  await app.execute(`document.querySelector('[data-e2e-target="1"]').removeAttribute("data-e2e-target"); return true;`);
  await app.click(element);
}

const groupKeys = (app) =>
  app.execute(
    `return [...document.querySelectorAll('[data-testid^="tool-group-"]')].map((g) => g.dataset.testid.slice("tool-group-".length));`,
  );

describe("the Tools page on the desktop", () => {
  let x, gateway, app, daemonBase;
  const dirs = makeDirs();

  before(async () => {
    [x, gateway] = await Promise.all([startXvfb(), startStandinGateway()]);
    app = await launchApp({ display: x.display, dirs });
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    x?.stop();
  });

  async function daemonControl(path, body) {
    const res = await fetch(`${daemonBase}/__control/${path}`, {
      method: body === undefined ? "GET" : "POST",
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    assert.equal(res.status, 200);
    return res.json();
  }

  test("signed in, the local daemon runs and the rail opens the Tools page with its list", async () => {
    await untilText(app, "Sign in to Zideve AI");
    await fillField(app, 'input[type="email"]', "demo@zudodure.test");
    await fillField(app, 'input[type="password"]', "demo-password");
    await app.click(await app.find('form button[type="submit"]'));
    daemonBase = await waitFor(() => daemonInUse(app, dirs), { timeout: 30000, what: "the local daemon to run" });
    const { tools } = await (await fetch(`${daemonBase}/tools`)).json();

    await app.click(await app.find('[data-testid="sidebar"] button[title="Tools"]'));
    await untilText(app, `${tools.length} registered`);
    const keys = await groupKeys(app);
    assert.deepEqual(keys.slice(0, 3), ["service:github", "service:notion", "service:slack"]);
    assert.ok(keys.includes("terminal") && keys.includes("file"));
    // Every group starts folded; Node.js is installed here, so no banner.
    assert.equal(await app.execute(`return document.querySelectorAll('[aria-expanded="true"]').length;`), 0);
    assert.ok(!(await text(app)).includes("Node.js not detected"));
  });

  test("search and a filter chip narrow the list", async () => {
    await fillField(app, 'input[type="search"]', "github");
    await untilText(app, "Showing 2 of");
    assert.deepEqual(await groupKeys(app), ["service:github"]);
    // Erased with the keyboard, as a user would (a driver's "clear" is not heard as typing).
    await app.sendKeys(await app.find('input[type="search"]'), "\uE003".repeat("github".length));
    await waitFor(async () => !(await text(app)).includes("Showing"), { what: "the search to clear" });

    await clickButton(app, "terminal", '[data-testid="tool-filters"]');
    await waitFor(async () => (await groupKeys(app)).join() === "terminal", { what: "only the shell tools" });
  });

  test("the shell tool's drawer changes the daemon's execution policy", async () => {
    await app.click(await app.find('[data-testid="tool-group-terminal"] button[aria-expanded]'));
    await app.click(await app.find('[data-testid="tool-group-terminal"] button[aria-pressed] [title="terminal"]'));
    await untilText(app, "Execution Policy");
    await untilText(app, "● Require Approval");
    assert.equal((await daemonControl("state")).shell_exec_policy, "require_approval");

    await clickButton(app, "AllowExecute without prompting (trusted local use)", '[data-testid="tool-drawer"]');
    await untilText(app, "● Allow");
    assert.equal((await daemonControl("state")).shell_exec_policy, "allow");
    const badge = await app.execute(`return document.querySelector('[data-testid="policy-badge"]')?.textContent;`);
    assert.equal(badge, "allow");
  });

  test("a policy the daemon cannot give is reported, and Retry reads it", async () => {
    await app.click(await app.find('[data-testid="tool-drawer"] button[aria-label="Close"]'));
    await daemonControl("fault", { method: "GET", path: "/config/daemon", status: 503 });
    await app.click(await app.find('[data-testid="sidebar"] button[title="Overview"]'));
    await app.click(await app.find('[data-testid="sidebar"] button[title="Tools"]'));
    await untilText(app, "registered");
    await app.click(await app.find('[data-testid="tool-group-terminal"] button[aria-expanded]'));
    await app.click(await app.find('[data-testid="tool-group-terminal"] button[aria-pressed] [title="terminal"]'));
    await untilText(app, "Could not read the policy from the daemon");
    await clickButton(app, "Retry", '[data-testid="tool-drawer"]');
    await untilText(app, "● Allow");
  });
});
