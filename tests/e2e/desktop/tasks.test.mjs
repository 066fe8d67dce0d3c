// The Tasks page's main road on the real executable under Xvfb against the stand-in gateway, with the
// user's clicks: a task is created in the New Task dialog, run now, paused, resumed, and deleted after the
// native yes/no question (answered No once, then Yes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  answerDialog,
  clickButton,
  cutTexts,
  fillField,
  findButton,
  launchApp,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  testGatewayUrl,
  untilText,
  visibleWindows,
  waitFor,
} from "./harness.mjs";

const WINDOW_TITLE = "Zideve AI Dashboard";
const NAME = "Desktop digest";

const gatewayTasks = async () => (await fetch(`${testGatewayUrl}/__control/state/tasks`)).json();
const quoted = (text) => JSON.stringify(text);
const cardXPath = (id) => `//div[@data-testid="task-card" and @data-task-id=${quoted(id)}]`;

describe("the Tasks page on the desktop", () => {
  let x, bus, gateway, app, task;

  const badge = () =>
    app.execute(
      `return document.querySelector('[data-task-id=${quoted(task.id)}] [data-testid="task-status"]')?.textContent ?? null;`,
    );

  /** Unfolds the card (cards come back folded after every reload) and clicks one of its actions. */
  async function cardAction(label) {
    await waitFor(() => app.execute(`return !!document.querySelector('[data-task-id=${quoted(task.id)}]');`), {
      what: "the card",
    });
    const header = await app.findXPath(`${cardXPath(task.id)}/button`);
    if ((await app.execute(`return arguments[0].getAttribute("aria-expanded");`, [header])) === "false") {
      await app.click(header);
    }
    await clickButton(app, label, `[data-task-id=${quoted(task.id)}]`);
  }

  before(async () => {
    [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
    app = await launchApp({ display: x.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await signIn(app);
  });

  after(async () => {
    await app?.close();
    gateway?.stop();
    bus?.stop();
    x?.stop();
  });

  test("lists the demo tasks with their filters", async () => {
    await clickButton(app, "Tasks", '[data-testid="sidebar"]');
    await untilText(app, "Morning news digest");
    await untilText(app, "All (4)");
    await untilText(app, "Paused (1)");
    // Beside the open chat column the cards take the narrow layout: the names are whole, the schedules hidden.
    assert.deepEqual(await cutTexts(app, '[data-testid="task-card"] > button > span'), []);
    assert.ok(!(await app.execute("return document.body.innerText")).includes("every day at 08:00"));
    // Unfolded there, the card's figures wrap rather than being cut.
    const header = await app.find('[data-testid="task-card"] > button');
    await app.click(header);
    await untilText(app, "every day at 08:00");
    assert.deepEqual(await cutTexts(app, '[data-testid="task-card"] > div div, [data-testid="task-card"] button'), []);
    await app.click(header);
  });

  test("a task is created in the New Task dialog", async () => {
    await clickButton(app, "+ New Task");
    await untilText(app, "The LLM this scheduled task runs against.");
    await waitFor(() => app.execute(`return !document.querySelector('[role="dialog"] select:disabled');`), {
      what: "the models",
    });
    await fillField(app, 'input[placeholder="Daily summary"]', NAME);
    await fillField(app, '[role="dialog"] textarea', "List today's three most read articles.");
    await clickButton(app, "every 6h", '[role="dialog"]');
    await clickButton(app, "Create", '[role="dialog"]');
    task = await waitFor(async () => (await gatewayTasks()).find((t) => t.name === NAME), { what: "the new task" });
    assert.equal(task.schedule, "every 6h");
    assert.equal(task.agent_id, "agt-research-0001");
    assert.equal(task.model_id, "gpt-4.1-mini");
    await waitFor(() => app.execute(`return !document.querySelector('[role="dialog"]');`), {
      what: "the dialog to close",
    });
    await untilText(app, "All (5)");
  });

  test("Run now runs it (the cloud agent answers at once), Pause and Resume switch its state", async () => {
    await cardAction("▶ Run now");
    await waitFor(async () => (await badge()) === "ok", { what: "the run's outcome" });
    await cardAction("⏸ Pause");
    await waitFor(async () => (await gatewayTasks()).find((t) => t.id === task.id)?.state === "paused", {
      what: "the task to pause",
    });
    await untilText(app, "Paused (2)");
    await waitFor(async () => (await badge()) === "paused", { what: "the card to read paused, not disabled" });
    await cardAction("▶ Resume");
    await waitFor(async () => (await gatewayTasks()).find((t) => t.id === task.id)?.state === "scheduled", {
      what: "the task to resume",
    });
    await waitFor(async () => (await badge()) === "ok", { what: "the card to show the last outcome again" });
  });

  test("Delete asks natively: No keeps the task, Yes deletes it", async () => {
    const known = visibleWindows(x.display, WINDOW_TITLE);
    await cardAction("🗑 Delete");
    await answerDialog(x.display, WINDOW_TITLE, known, ["Escape"]);
    // The action has ended once its button reads its name again.
    await findButton(app, "🗑 Delete", `[data-task-id=${quoted(task.id)}]`);
    assert.ok(
      (await gatewayTasks()).some((t) => t.id === task.id),
      "No keeps the task",
    );

    await cardAction("🗑 Delete");
    await answerDialog(x.display, WINDOW_TITLE, known, ["Return"]);
    await waitFor(async () => !(await gatewayTasks()).some((t) => t.id === task.id), { what: "the task deleted" });
    await waitFor(async () => (await badge()) === null, { what: "its card to go" });
    await untilText(app, "All (4)");
  });
});
