// The memory a conversation costs: the application's test build, signed in at the stand-in gateway, its
// local agent's chat open; the proportional set size (PSS), the private and the anonymous memory of the
// app's process and the WebKit processes it started, with the chat empty, after MESSAGES short messages
// (each sent through the composer once the previous answer has ended: a user bubble and an answer with a
// thinking block), and 90 s after "/clear". A bare WebKitGTK window showing the same built page (tests/bench/
// bare_window.cpp) is measured between the app's runs, alternately, as the floor.
// Usage: node chat_memory.mjs APP_BINARY BARE_BINARY DIST_DIR [RUNS] [MESSAGES]
import { setTimeout as sleep } from "node:timers/promises";
import {
  appEnv,
  fillField,
  launchApp,
  makeDirs,
  signIn,
  startDriver,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  untilChatConnected,
  waitFor,
} from "../e2e/desktop/harness.mjs";
import { median, memoryMiB, processOf, processTree } from "./processes.mjs";

const [appBinary, bareBinary, dist, runsArg, messagesArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const messages = Number(messagesArg ?? 200);
const SETTLE_MS = 10000;
const BATCH = 100;
const CLEARED_STEPS = 9;

/** In the page: sends `count` short messages one after another; answers how many answers were drawn. */
function sendMessages(count, done) {
  const first = document.querySelectorAll(".chat-bubble-user").length + 1;
  const composer = () => document.querySelector('[data-testid="composer"]');
  const setText = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
  const running = () => !!composer().querySelector('button[aria-label="Stop"]');
  let sent = 0;
  const next = () => {
    if (sent === count) {
      const answers = document.querySelectorAll(".chat-bubble-agent").length;
      return running() ? setTimeout(next, 50) : done({ answers });
    }
    if (running()) return setTimeout(next, 10);
    const area = composer().querySelector("textarea");
    setText.call(area, `short message ${first + sent}`);
    area.dispatchEvent(new Event("input", { bubbles: true }));
    setTimeout(() => {
      composer().querySelector('button[aria-label="Send"]').click();
      sent++;
      setTimeout(next, 20);
    }, 0);
  };
  next();
}

async function measureApp(display, bus) {
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address, ZUDODURE_STANDIN_STEP_MS: "5" };
  const app = await launchApp({ display, env, executable: appBinary });
  try {
    await app.setTimeouts({ script: 3600000 });
    await signIn(app);
    await untilChatConnected(app, 60000);
    await sleep(SETTLE_MS);
    const pid = processOf(appBinary);
    const empty = memoryMiB(processTree(pid));
    const started = Date.now();
    // In batches: one driver request may not wait for minutes (the client gives up on its answer).
    let answers = 0;
    for (let sent = 0; sent < messages; sent += BATCH) {
      ({ answers } = await app.executeAsync(
        `return (${sendMessages})(${Math.min(BATCH, messages - sent)}, ...arguments);`,
      ));
      console.error(`  ${answers} answers: ${JSON.stringify(memoryMiB(processTree(pid)))}`);
    }
    const seconds = (Date.now() - started) / 1000;
    await sleep(SETTLE_MS);
    const full = memoryMiB(processTree(pid));
    await fillField(app, '[data-testid="composer"] textarea', "/clear");
    await app.click(await app.find('[data-testid="composer"] button[aria-label="Send"]'));
    await waitFor(() => app.execute(`return !document.querySelector(".chat-bubble-agent");`), {
      what: "the cleared chat",
    });
    // The script heap's full collection comes on a timer 10-80 s after the page went quiet: what is given
    // back is read once that has had its time, each step shown.
    let cleared;
    for (let waited = 1; waited <= CLEARED_STEPS; waited++) {
      await sleep(SETTLE_MS);
      cleared = memoryMiB(processTree(pid));
      console.error(`  ${waited * 10} s after "/clear": ${JSON.stringify(cleared)}`);
    }
    return { empty, full, cleared, answers, seconds };
  } finally {
    await app.close();
  }
}

async function measureBare(display, bus) {
  const driver = await startDriver(appEnv(display, makeDirs(), { DBUS_SESSION_BUS_ADDRESS: bus.address }));
  try {
    const session = await driver.newSession(bareBinary, [dist]);
    const ready = () =>
      driver.request("POST", `${session}/execute/sync`, { script: "return document.readyState;", args: [] });
    await waitFor(async () => (await ready()) === "complete", { what: "the bare window's page" });
    await sleep(SETTLE_MS);
    const memory = memoryMiB(processTree(processOf(bareBinary)));
    await driver.request("DELETE", session).catch(() => {});
    return memory;
  } finally {
    await driver.close();
  }
}

const x = await startXvfb();
const bus = await startSessionBus();
const gateway = await startStandinGateway();
try {
  const app = [];
  const bare = [];
  for (let i = 0; i < runs; i++) {
    const a = await measureApp(x.display, bus);
    app.push(a);
    bare.push(await measureBare(x.display, bus));
    console.error(`run ${i + 1}: ${JSON.stringify(a)} bare ${JSON.stringify(bare.at(-1))}`);
  }
  const mid = (pick) => Math.round(median(app.map(pick)) * 10) / 10;
  console.log(
    JSON.stringify({
      runs,
      messages,
      answersDrawn: app.map((a) => a.answers),
      seconds: mid((a) => a.seconds),
      pssMiB: {
        empty: mid((a) => a.empty.pss),
        full: mid((a) => a.full.pss),
        cleared: mid((a) => a.cleared.pss),
        added: mid((a) => a.full.pss - a.empty.pss),
        leftAfterClear: mid((a) => a.cleared.pss - a.empty.pss),
        bare: Math.round(median(bare.map((b) => b.pss)) * 10) / 10,
      },
      privateMiB: {
        added: mid((a) => a.full.private - a.empty.private),
        leftAfterClear: mid((a) => a.cleared.private - a.empty.private),
      },
      anonMiB: {
        added: mid((a) => a.full.anon - a.empty.anon),
        leftAfterClear: mid((a) => a.cleared.anon - a.empty.anon),
      },
    }),
  );
} finally {
  gateway.stop();
  bus.stop();
  x.stop();
}
