// The dashboard from the keyboard alone, with real key presses through the driver: every dialog takes the
// focus when it opens, keeps it through 25 presses of Tab (and Shift+Tab back), closes on Escape as its
// Cancel would, and gives the focus back to the control that opened it; an approval card answered with Tab
// and Enter keeps the focus in the chat; the chat panel's tabs are chosen with the arrow keys and closed
// with their own button; an agent deleted by keyboard leaves the focus on a card beside it.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { DIALOGS, closeDialogs, dialogCount, focusInDialog, openDialog, showPage } from "./tour.mjs";
import {
  KEYS,
  fillField,
  gatewayApi,
  launchApp,
  signIn,
  startSessionBus,
  startStandinGateway,
  startXvfb,
  storedDaemonBase,
  testGatewayUrl as GATEWAY,
  untilChatConnected,
  untilText,
  waitFor,
} from "./harness.mjs";

const TAB_PRESSES = 25;

describe("the keyboard on the desktop", () => {
  let x, bus, gateway, app;

  before(async () => {
    [x, bus, gateway] = await Promise.all([startXvfb(), startSessionBus(), startStandinGateway()]);
    app = await launchApp({ display: x.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await signIn(app);
    await untilChatConnected(app);
  });

  afterEach(() => closeDialogs(app));

  after(async () => {
    await app?.close();
    gateway?.stop();
    bus?.stop();
    x?.stop();
  });

  /** Where the focus is, for a failure message. */
  const focusDescription = () =>
    app.execute(
      `const e = document.activeElement;
       return e === null ? "nothing" : e.tagName + " " + (e.getAttribute("aria-label") ?? e.textContent.trim().slice(0, 40));`,
    );

  for (const dialog of DIALOGS) {
    test(`${dialog.name}: the focus stays inside, Escape closes it onto its opener`, async () => {
      const opener = await openDialog(app, dialog);
      for (let press = 1; press <= TAB_PRESSES + 5; press++) {
        await app.pressKeys(press <= TAB_PRESSES ? KEYS.TAB : [KEYS.SHIFT, KEYS.TAB]);
        assert.ok(await focusInDialog(app), `press ${press} moved the focus to ${await focusDescription()}`);
      }
      await app.pressKeys(KEYS.ESCAPE);
      await waitFor(async () => (await dialogCount(app)) === 0, { what: `the ${dialog.name} dialog to close` });
      assert.ok(
        await app.execute(`return document.activeElement === arguments[0];`, [opener]),
        `the focus went to ${await focusDescription()}`,
      );
    });
  }

  test("Escape on the pairing question denies it", async () => {
    const { pairings } = await (await fetch(`${await storedDaemonBase(app)}/__control/state`)).json();
    assert.ok(pairings.length > 0, "the pairing question of the test above was answered");
    assert.equal(pairings.at(-1).approved, false);
  });

  test("an approval answered from the keyboard leaves the focus on the card's outcome", async () => {
    const composer = '[data-testid="composer"] textarea';
    await fillField(app, composer, "[scenario:shell] list my documents");
    await app.pressKeys(KEYS.ENTER);
    await untilText(app, "Shell command approval required");
    // Back from the composer, as a user reaches the card from where they typed.
    const approve = `return document.activeElement?.textContent.trim() === "Approve";`;
    for (let press = 0; press < 25 && !(await app.execute(approve)); press++) {
      await app.pressKeys([KEYS.SHIFT, KEYS.TAB]);
    }
    assert.ok(await app.execute(approve), `the focus went to ${await focusDescription()}`);
    await app.pressKeys(KEYS.ENTER);
    await untilText(app, "The command ran: your Documents folder holds report.pdf.");
    assert.deepEqual(
      await app.execute(
        `const e = document.activeElement;
         return { inChat: !!e?.closest('[data-testid="message-list"]'), text: e?.textContent.trim() };`,
      ),
      { inChat: true, text: "Approved" },
      `the focus went to ${await focusDescription()}`,
    );
  });

  test("the chat panel's tabs are chosen with the arrow keys and closed with their own button", async () => {
    // A second tab: the running remote agent opened from its card's menu, all by keyboard.
    await showPage(app, "Overview");
    const card = await waitFor(
      () => app.execute(`return document.querySelector('[data-agent-id="agt-research-0001"] > button');`),
      { what: "the Research Assistant's card" },
    );
    await app.execute(`arguments[0].focus(); return true;`, [card]);
    await app.pressKeys(KEYS.ENTER, KEYS.ENTER);
    const shown = () =>
      app.execute(
        `const tab = document.querySelector('[role="tab"][aria-selected="true"]');
         return { label: tab?.textContent.slice(1), focused: tab !== null && tab === document.activeElement,
                  title: document.querySelector('[data-testid="chat-title"]').textContent };`,
      );
    await waitFor(async () => (await shown()).title === "Research Assistant", { what: "the second tab" });

    await app.execute(`document.querySelector('[role="tab"][aria-selected="true"]').focus(); return true;`);
    for (const [key, label] of [
      [KEYS.LEFT, "Local agent"],
      [KEYS.RIGHT, "Research Assistant"],
      [KEYS.HOME, "Local agent"],
      [KEYS.END, "Research Assistant"],
    ]) {
      await app.pressKeys(key);
      await waitFor(async () => (await shown()).title === label, { what: `the tab ${label}` });
      assert.deepEqual(await shown(), { label, focused: true, title: label });
    }

    // Tab goes from the shown tab to its close button; Enter closes the tab and the focus stays in the strip.
    await app.pressKeys(KEYS.TAB);
    assert.equal(await focusDescription(), "BUTTON Close tab");
    await app.pressKeys(KEYS.ENTER);
    await waitFor(async () => (await app.execute(`return document.querySelectorAll('[role="tab"]').length;`)) === 1, {
      what: "the tab to close",
    });
    assert.deepEqual(await shown(), { label: "Local agent", focused: true, title: "Local agent" });
  });

  test("an agent deleted by keyboard gives the focus to the next card, else to the one before it", async () => {
    const api = gatewayApi((await (await fetch(`${GATEWAY}/__control/token`, { method: "POST" })).json()).access_token);
    const first = await api("POST", "/v1/agents", { type: "local", label: "Spare one" });
    const second = await api("POST", "/v1/agents", { type: "local", label: "Spare two" });
    // Shown afresh, the Overview lists them.
    await showPage(app, "Files");
    await showPage(app, "Overview");
    await untilText(app, "Spare two");
    const cardOf = (id) => `[data-agent-id="${id}"] > button`;
    const idsInOrder = () =>
      app.execute(`return [...document.querySelectorAll("[data-agent-id]")].map((r) => r.dataset.agentId);`);

    /** Card, menu, Delete, then the dialog's Delete button: keys only. */
    async function deleteByKeyboard(id) {
      await app.execute(`document.querySelector(arguments[0]).focus(); return true;`, [cardOf(id)]);
      await app.pressKeys(KEYS.ENTER, KEYS.DOWN, KEYS.ENTER);
      await waitFor(() => focusInDialog(app), { what: "the Delete agent dialog" });
      for (let press = 0; press < 5 && (await focusDescription()) !== "BUTTON Delete"; press++) {
        await app.pressKeys(KEYS.TAB);
      }
      assert.equal(await focusDescription(), "BUTTON Delete");
      await app.pressKeys(KEYS.ENTER);
      await waitFor(async () => !(await idsInOrder()).includes(id), { what: `the card of ${id} to go` });
      await waitFor(async () => (await dialogCount(app)) === 0, { what: "the dialog to close" });
    }
    const focused = () => app.execute(`return document.activeElement?.parentElement?.dataset.agentId ?? null;`);

    const ids = await idsInOrder();
    assert.deepEqual(ids.slice(-2), [first.id, second.id]);
    await deleteByKeyboard(first.id);
    assert.equal(await focused(), second.id, `the focus went to ${await focusDescription()}`);
    await deleteByKeyboard(second.id);
    assert.equal(await focused(), ids.at(-3), `the focus went to ${await focusDescription()}`);
  });
});
