// Dictation on the real executable. The machines that run the tests have no microphone, so the test build
// records from WebKit's stand-in capture devices; everything else is real: the microphone button, the
// recorder, the stand-in gateway's transcription and the app's own question about the microphone.
//
// A page driven by WebKitWebDriver is granted capture devices by the driver's session without any
// question, so the question is answered in runs of the executable without the driver: the user's clicks
// come from xdotool at the button's place on screen, measured in the driven run, and the button's state is
// read from its pixels there (the pointer kept off it, so it shows no hover).
//
// A click on the listening button stops nothing until the recording has started (the platform may still
// be opening the microphone, slowly on a busy machine): the user speaks once it records, seen from
// outside as the recorder's muxer thread in the application's processes.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import {
  answerDialog,
  descendantsOf,
  launchApp,
  makeDirs,
  runBinary,
  screenPixels,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  testGatewayUrl as GATEWAY,
  untilChatConnected,
  visibleWindows,
  waitFor,
  xdotool,
} from "./harness.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";
const TRANSCRIPT = "This is the stand-in transcript (en).";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let x;
let bus;
let gateway;
let app;
let run;
const dirs = makeDirs();
const env = () => ({ DBUS_SESSION_BUS_ADDRESS: bus.address, LANG: "en_US.UTF-8", ZUDODURE_STANDIN_STEP_MS: "0" });

/** Where the user clicks, on screen: the centres of the microphone button and of the text area. */
let places;
/** The microphone button's box on screen, and its pixels while idle. */
let micBox;
let idleMic;
/** Off the window: where the pointer rests between clicks. */
const REST = { x: 1590, y: 990 };
const micIdle = () => screenPixels(x.display, micBox).equals(idleMic);

/** The names of the threads of a process and its descendants. */
function threadNames(pid) {
  return [pid, ...descendantsOf(pid)].flatMap((p) => {
    try {
      return readdirSync(`/proc/${p}/task`).map((task) => readFileSync(`/proc/${p}/task/${task}/comm`, "utf8").trim());
    } catch {
      return []; // gone meanwhile
    }
  });
}

/** Waits until the application (process `pid`) records: WebKit's recorder muxes on a thread of its own. */
const untilRecording = (pid) =>
  waitFor(() => threadNames(pid).includes("muxer:src"), { what: "the recording to start", timeout: 30000 });

const transcriptions = async () =>
  (await (await fetch(`${GATEWAY}/__control/requests?path=/v1/voice/transcribe`)).json()).requests;

/** The microphone button's state as the user sees it: tooltip, pressed, and drawn as an error. */
const micState = () =>
  app.execute(
    `const b = document.querySelector('[data-testid="mic-button"]');
     return b && { title: b.title, pressed: b.getAttribute("aria-pressed"), error: b.classList.contains("text-danger") };`,
  );
const composerText = () => app.execute(`return document.querySelector('[data-testid="composer"] textarea').value;`);
const placeholder = () =>
  app.execute(`return document.querySelector('[data-testid="composer"] textarea').placeholder;`);
const clickMic = async () => app.click(await app.find('[data-testid="mic-button"]'));

/**
 * Starts the executable without the driver, on the signed-in data of the driven run, once its chat is up:
 * the page authenticated at the daemon and the microphone button drawn as in the driven run.
 */
async function runUndriven() {
  run = runBinary({ display: x.display, dirs, env: env() });
  const daemon = await waitFor(() => /zudodure-daemon listening on (127\.0\.0\.1:\d+)/.exec(run.log)?.[1], {
    what: "the local agent's daemon",
    timeout: 30000,
  });
  await waitFor(
    async () => {
      const { frames } = await (await fetch(`http://${daemon}/__control/frames`)).json();
      return frames.some((f) => JSON.parse(f.text).type === "auth");
    },
    { what: "the page to connect to the daemon", timeout: 30000 },
  );
  await waitFor(micIdle, { what: "the microphone button on screen", timeout: 30000 });
  return `http://${daemon}`;
}

async function stopUndriven() {
  await run.close();
  run = null;
}

function click({ x: px, y: py }) {
  xdotool(x.display, "mousemove", String(px), String(py));
  xdotool(x.display, "click", "1");
  xdotool(x.display, "mousemove", String(REST.x), String(REST.y));
}

before(async () => {
  [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
  app = await launchApp({ display: x.display, dirs, env: env() });
  await signIn(app);
  await untilChatConnected(app);
});

after(async () => {
  await app?.close();
  if (run) await stopUndriven();
  gateway?.stop();
  bus?.stop();
  x?.stop();
});

describe("dictation on the desktop", () => {
  test("the microphone button records, and the gateway's transcript lands in the composer", async () => {
    assert.deepEqual(await micState(), { title: "Dictate (speech to text)", pressed: "false", error: false });
    await fetch(`${GATEWAY}/__control/requests`, { method: "DELETE" });
    await clickMic();
    await waitFor(async () => (await micState()).pressed === "true", { what: "dictation listening" });
    assert.equal((await micState()).title, "Stop dictation");
    assert.equal(await placeholder(), "Listening… speak now");
    await untilRecording(app.pid);
    await sleep(1000); // the user speaks
    await clickMic();
    await waitFor(async () => (await composerText()) === TRANSCRIPT, { what: "the transcript", timeout: 30000 });
    assert.deepEqual(await micState(), { title: "Dictate (speech to text)", pressed: "false", error: false });
    const requests = await transcriptions();
    assert.equal(requests.length, 1);
    assert.ok(requests[0].bodyBase64.length > 100, "the recording went to the transcriber");
    assert.ok(requests[0].path.endsWith("?language=en"));

    // The places of the button and the text area on screen, for the runs without the driver.
    const [window] = visibleWindows(x.display, WINDOW_TITLE);
    const origin = /Position: (\d+),(\d+)/.exec(xdotool(x.display, "getwindowgeometry", window));
    places = await app.execute(
      `const centre = (css) => { const r = document.querySelector(css).getBoundingClientRect();
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }; };
       return { mic: centre('[data-testid="mic-button"]'), text: centre('[data-testid="composer"] textarea') };`,
    );
    for (const place of Object.values(places)) {
      place.x += Number(origin[1]);
      place.y += Number(origin[2]);
    }
    // The button as it looks idle, the pointer off it and the focus elsewhere; the next runs wait for it
    // to look so.
    xdotool(x.display, "mousemove", String(REST.x), String(REST.y));
    await app.execute("document.activeElement?.blur(); return true;");
    micBox = { x: places.mic.x - 12, y: places.mic.y - 12, width: 24, height: 24 };
    await waitFor(async () => (await micState()).title === "Dictate (speech to text)", { what: "the idle button" });
    await waitFor(
      () => {
        const before = screenPixels(x.display, micBox);
        idleMic = screenPixels(x.display, micBox);
        return before.equals(idleMic);
      },
      { what: "the microphone button to be still" },
    );
    await app.close();
    app = null;
  });

  test("the app asks before it records; a denial records nothing and holds for the run", async () => {
    await runUndriven();
    await fetch(`${GATEWAY}/__control/requests`, { method: "DELETE" });
    const known = visibleWindows(x.display, WINDOW_TITLE);
    click(places.mic);
    await answerDialog(x.display, WINDOW_TITLE, known, ["Escape"]);
    // Asked again in the same run: refused at once, without a second question.
    click(places.mic);
    await sleep(1500);
    assert.deepEqual(visibleWindows(x.display, WINDOW_TITLE), known);
    click(places.mic);
    await sleep(500);
    assert.deepEqual(await transcriptions(), []);
    await stopUndriven();
  });

  test("allowed in a new run, the dictated text is transcribed and sent to the agent", async () => {
    const daemon = await runUndriven();
    await fetch(`${GATEWAY}/__control/requests`, { method: "DELETE" });
    const known = visibleWindows(x.display, WINDOW_TITLE);
    click(places.mic);
    await answerDialog(x.display, WINDOW_TITLE, known, ["alt+a"]);
    await untilRecording(run.proc.pid);
    await sleep(1000); // the user speaks
    click(places.mic);
    await waitFor(async () => (await transcriptions()).length === 1, { what: "the transcription", timeout: 30000 });
    // The transcript is in the composer once dictation has ended.
    await waitFor(micIdle, { what: "the microphone button idle again" });
    // Keys go to the window with the input focus (without a window manager, none once the dialog went).
    xdotool(x.display, "windowfocus", "--sync", known[0]);
    click(places.text);
    xdotool(x.display, "key", "Return");
    const request = await waitFor(
      async () => {
        const { frames } = await (await fetch(`${daemon}/__control/frames`)).json();
        return frames.map((f) => JSON.parse(f.text)).find((f) => f.type === "chat_request");
      },
      { what: "the dictated message at the daemon" },
    );
    assert.equal(request.message, TRANSCRIPT);
    await stopUndriven();
  });
});
