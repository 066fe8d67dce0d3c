// The stand-in gateway and daemon for browser tests of the chat, and the fake shell bridge that the page
// gets in place of the desktop shell: `start_agent_daemon` starts a real stand-in daemon in this process.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { freePort } from "../desktop/harness.mjs";

const repo = resolve(import.meta.dirname, "../../..");
const standin = join(repo, "tools/standin");

export const DEMO_EMAIL = "demo@zudodure.test";
export const DEMO_PASSWORD = "demo-password";

/** Starts a node program and resolves once a line of its output matches `ready`. */
function startProgram(args, ready, env = {}) {
  const child = spawn(process.execPath, args, { stdio: ["pipe", "pipe", "pipe"], env: { ...process.env, ...env } });
  let log = "";
  return new Promise((ok, fail) => {
    const onData = (chunk) => {
      log += chunk;
      const match = ready.exec(log);
      if (match) ok({ child, match, log: () => log });
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (chunk) => (log += chunk));
    child.once("exit", (code) => fail(new Error(`${args[0]} exited with ${code}:\n${log}`)));
  });
}

function stopProgram(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((ok) => {
    child.once("exit", ok);
    child.kill("SIGKILL");
  });
}

export async function startGateway() {
  const { child, match } = await startProgram(
    [join(standin, "gateway/main.mjs"), "--port", "0", "--mcp-port", "0"],
    /main (\S+) mcp (\S+)/,
  );
  return { url: match[1], mcpUrl: match[2], stop: () => stopProgram(child) };
}

/** One stand-in daemon for an agent; its standard input stays open, as the shell keeps it. */
export async function startDaemon({ stepMs = 20 } = {}) {
  const port = await freePort();
  const token = `token-${port}`;
  const dir = mkdtempSync(join(tmpdir(), "zd-chat-daemon-"));
  const config = join(dir, "agent.config.json");
  writeFileSync(config, JSON.stringify({ daemon: { host: "127.0.0.1", port, auth_token: token } }));
  const { child } = await startProgram(
    [join(standin, "daemon/main.mjs"), "serve", "--config", config],
    /listening on/,
    { ZUDODURE_STANDIN_STEP_MS: String(stepMs) },
  );
  const base = `http://127.0.0.1:${port}`;
  return {
    info: { url: `ws://127.0.0.1:${port}/ws`, token, running: true },
    /** Frames the daemon received, parsed. */
    async frames() {
      const answer = await fetch(`${base}/__control/frames`);
      return (await answer.json()).frames.map((f) => JSON.parse(f.text));
    },
    stop: () => stopProgram(child),
  };
}

// The gateway addresses compiled into the build under test (the build's defaults unless told otherwise).
const BUILT_GATEWAY_URL = process.env.ZUDODURE_BUILT_GATEWAY_URL ?? "http://127.0.0.1:8787";
const BUILT_MCP_GATEWAY_URL = process.env.ZUDODURE_BUILT_MCP_GATEWAY_URL ?? "http://127.0.0.1:8788";

/**
 * Sends the page's requests for one origin to another one, so tests need no fixed port. A forward that
 * fails reaches the page as a network failure; one that never ends (the channel event stream) is still in
 * flight when the browser closes, and its failure then goes nowhere.
 */
async function forwardOrigin(page, from, to) {
  await page.route(`${from}/**`, async (route) => {
    try {
      const response = await route.fetch({ url: to + route.request().url().slice(from.length) });
      await route.fulfill({ response });
    } catch {
      await route.abort().catch(() => {});
    }
  });
}

/**
 * Gives the page a fake shell bridge and points the front-end at the test's gateway: sign-in always goes
 * to the compiled-in address, so requests for it are forwarded; the stored settings record names the
 * test's gateway for everything that reads it.
 */
export async function preparePage(page, { gatewayUrl, mcpGatewayUrl, startDaemonFor }) {
  await forwardOrigin(page, BUILT_GATEWAY_URL, gatewayUrl);
  await forwardOrigin(page, BUILT_MCP_GATEWAY_URL, mcpGatewayUrl);
  await page.exposeFunction("__testStartDaemon", startDaemonFor);
  await page.addInitScript(
    ({ gatewayUrl, mcpGatewayUrl }) => {
      const key = "zudodure-daemon-config";
      if (localStorage.getItem(key) === null) localStorage.setItem(key, JSON.stringify({ gatewayUrl, mcpGatewayUrl }));
      window.__ZUDODURE__ = {
        async invoke(cmd, args = {}) {
          if (cmd === "start_agent_daemon") return window.__testStartDaemon(args.agentId);
          if (cmd === "plugin:app|version") return "0.2.13";
          throw new Error(`not offered by the test bridge: ${cmd}`);
        },
        async listen() {
          return () => {};
        },
        async emit() {},
      };
    },
    { gatewayUrl, mcpGatewayUrl },
  );
}

export async function signInWithPassword(page) {
  await page.getByLabel("Email").fill(DEMO_EMAIL);
  await page.getByLabel("Password").fill(DEMO_PASSWORD);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.getByTestId("sidebar").waitFor();
}

/** A page of the built front-end, signed in, whose local agent (`daemon`) is connected in the chat. */
export async function openConnectedChat(browser, { site, gateway, daemon, viewport }) {
  const page = await browser.newPage({ viewport });
  await preparePage(page, {
    gatewayUrl: gateway.url,
    mcpGatewayUrl: gateway.mcpUrl,
    startDaemonFor: async () => daemon.info,
  });
  await page.goto(site.origin);
  await signInWithPassword(page);
  await page.getByTestId("chat-status").filter({ hasText: "● connected" }).waitFor();
  return page;
}

export async function sendChat(page, text) {
  const box = page.getByTestId("composer").getByRole("textbox");
  await box.fill(text);
  await box.press("Enter");
}
