// The dashboard's pages, the Market's tabs and the dialogs, reached as a user reaches them, for the tests
// that walk through all of them (accessibility, keyboard, narrow pages). A dialog is opened as a keyboard
// user opens it: the focus is put on the control that opens it, and real keys are pressed.
import { KEYS, clickButton, findButton, storedDaemonBase, untilText, waitFor } from "./harness.mjs";
import { setTimeout as sleep } from "node:timers/promises";

/** The rail's pages with a text each shows once its data has arrived. */
export const PAGES = [
  { label: "Overview", ready: "Research Assistant" },
  { label: "Channels", ready: "Research Assistant, Inbox Triage" },
  { label: "Memory", ready: "Could you keep an eye on new agent-memory papers?" },
  { label: "Files", ready: "7 items" },
  { label: "Tools", ready: " registered" },
  { label: "Tasks", ready: "Morning news digest" },
  { label: "Market", ready: "Browse, install & manage skills, services & roles" },
  { label: "Secrets", ready: "IMAP_HOST, IMAP_USER, IMAP_PASSWORD, SMTP_HOST" },
  { label: "Quests", ready: "credits earned" },
];

/** Shows a page of the rail and waits for its data. */
export async function showPage(app, label) {
  const page = PAGES.find((p) => p.label === label);
  await clickButton(app, label, '[data-testid="sidebar"]');
  await untilText(app, page.ready);
}

/** Chooses a tab of the Market by its label. */
export async function showMarketTab(app, label, ready) {
  const tab = await waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.startsWith(arguments[0])) ?? null;`,
        [label],
      ),
    { what: `the Market tab ${label}` },
  );
  await app.click(tab);
  await untilText(app, ready);
}

/** The Market's tabs, each with a text it shows once its list has arrived; the first tab, MCPs, last. */
export const MARKET_TABS = [
  ["Skills", "Meeting Notes"],
  ["Services", "GitHub"],
  ["Roles", "Researcher"],
  ["My Skills", "Your reusable skills"],
  ["MCPs", "Fetch"],
];

/** Opens the MCPs tab's detail panel of the catalog card that shows `name`. */
export async function openCatalogCard(app, name) {
  await showMarketTab(app, "MCPs", name);
  const card = await waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll('[data-testid="catalog-card"]')].find((c) => c.textContent.includes(arguments[0])) ?? null;`,
        [name],
      ),
    { what: `the card of ${name}` },
  );
  await app.click(card);
  await untilText(app, "Transport: ");
}

const agentCard = (app, id) =>
  waitFor(() => app.execute(`return document.querySelector('[data-agent-id="${id}"] > button');`), {
    what: `the card of ${id}`,
  });

/** The first button of the list row that shows `title` (the control that opens the row's dialog). */
const rowButton = (app, title) =>
  waitFor(
    () =>
      app.execute(
        `return [...document.querySelectorAll("li")].find((li) => li.textContent.includes(arguments[0]))?.querySelector("button") ?? null;`,
        [title],
      ),
    { what: `the row of ${title}` },
  );

async function sendPairingRequest(app) {
  const base = await storedDaemonBase(app);
  const res = await fetch(`${base}/__control/pairing`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ pairing_id: `pair-${Date.now()}`, version: "1.4.0" }),
  });
  if (!res.ok) throw new Error(`pairing request: ${res.status}`);
}

/**
 * Each dialog: where it lives, the control that opens it, the keys that open it from there, and a text it
 * shows. The pairing question has no opener: the daemon asks, and the focus stays where it was before.
 */
export const DIALOGS = [
  {
    name: "Add Agent",
    page: "Overview",
    opener: (app) => findButton(app, "+ Add agent"),
    ready: "Label",
  },
  {
    name: "Delete agent",
    page: "Overview",
    opener: (app) => agentCard(app, "agt-inbox-0002"),
    // The card's menu opens on its first usable item, Run; Delete is the next one.
    keys: [KEYS.ENTER, KEYS.DOWN, KEYS.ENTER],
    ready: "This can't be undone.",
  },
  {
    name: "Run remote agent",
    page: "Overview",
    opener: (app) => agentCard(app, "agt-inbox-0002"),
    keys: [KEYS.ENTER, KEYS.ENTER],
    ready: "credits/hour",
  },
  {
    name: "New conversation",
    page: "Channels",
    opener: (app) => findButton(app, "+ New"),
    ready: "Pick one agent to chat with.",
  },
  {
    name: "Tool details",
    page: "Tools",
    prepare: async (app) => {
      const group = await app.find('[data-testid="tool-group-terminal"] button[aria-expanded]');
      if ((await app.execute(`return arguments[0].getAttribute("aria-expanded");`, [group])) === "false") {
        await app.click(group);
      }
    },
    opener: (app) => app.find('[data-testid="tool-group-terminal"] button[aria-pressed]'),
    ready: "Execution Policy",
  },
  {
    name: "New Task",
    page: "Tasks",
    opener: (app) =>
      waitFor(
        () =>
          app.execute(
            `return [...document.querySelectorAll("button")].find((b) => b.textContent === "+ New Task" && !b.disabled) ?? null;`,
          ),
        {
          what: "+ New Task",
        },
      ),
    ready: "The LLM this scheduled task runs against.",
  },
  {
    name: "Objective",
    page: "Quests",
    opener: (app) => findButton(app, "Keep talking — details"),
    ready: "What to do",
  },
  {
    name: "Skill",
    page: "Market",
    prepare: (app) => showMarketTab(app, "Skills", "Meeting Notes"),
    opener: (app) => rowButton(app, "Meeting Notes"),
    ready: "What to expect when you install Meeting Notes",
  },
  {
    name: "Role",
    page: "Market",
    prepare: (app) => showMarketTab(app, "Roles", "Researcher"),
    opener: (app) => rowButton(app, "Researcher"),
    ready: "Two ways to use Researcher",
  },
  {
    name: "Connector",
    page: "Market",
    prepare: (app) => showMarketTab(app, "Services", "GitHub"),
    opener: (app) => rowButton(app, "GitHub"),
    ready: "What to expect when you connect GitHub",
  },
  {
    name: "Settings",
    page: "Overview",
    opener: (app) => app.find('[data-testid="chat-panel"] button[aria-label="Settings"]'),
    ready: "Show browser window",
  },
  {
    name: "Pairing",
    page: "Overview",
    opener: (app) => findButton(app, "+ Add agent"),
    open: sendPairingRequest,
    ready: "wants to let this device's local agent read and drive your",
  },
];

/** The topmost dialog holds the focus. */
export const focusInDialog = (app) =>
  app.execute(`const dialogs = document.querySelectorAll('[role="dialog"]');
    return dialogs.length > 0 && dialogs[dialogs.length - 1].contains(document.activeElement);`);

export const dialogCount = (app) => app.execute(`return document.querySelectorAll('[role="dialog"]').length;`);

/**
 * Shows the dialog's page, puts the focus on its opener and opens it with the keyboard (or lets the daemon
 * ask); answers the opener once the dialog shows its text and holds the focus.
 */
export async function openDialog(app, dialog) {
  await showPage(app, dialog.page);
  await dialog.prepare?.(app);
  const opener = await dialog.opener(app);
  await app.execute(`arguments[0].focus(); return true;`, [opener]);
  if (dialog.open) await dialog.open(app);
  else await app.pressKeys(...(dialog.keys ?? [KEYS.ENTER]));
  await waitFor(
    () =>
      app.execute(
        `const dialogs = document.querySelectorAll('[role="dialog"]');
         return dialogs.length > 0 && dialogs[dialogs.length - 1].textContent.includes(arguments[0]);`,
        [dialog.ready],
      ),
    { what: `the ${dialog.name} dialog` },
  );
  await waitFor(() => focusInDialog(app), { what: `the focus in the ${dialog.name} dialog` });
  return opener;
}

/** Closes whatever dialogs a failed step left open, so the next step starts on the page. */
export async function closeDialogs(app) {
  for (let attempt = 0; attempt < 5 && (await dialogCount(app)) > 0; attempt++) {
    await app.pressKeys(KEYS.ESCAPE);
    await sleep(300);
  }
}
