// The Conversations tab against the stand-in gateway: paging, search, the cards and their runs, and
// answers that arrive after the user moved on.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { MemorySession } from "../../lib/api/types";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { usePanelStore } from "../../lib/agents/panelStore";
import { ConversationsTab } from "./ConversationsTab";

const standin = withStandinGateway();

beforeEach(() => {
  useAgentsStore.setState({ agents: [], loading: false, error: null });
  useAgentRuntimeStore.setState({ runtimes: {} });
  usePanelStore.setState({ panelOpen: true, activeTab: "main", agentTabs: [] });
});
afterEach(() => localStorage.clear());

const cards = () => screen.queryAllByTestId("session-card");
const cardIds = () => cards().map((c) => c.dataset.sessionId);
const card = (id: string) => cards().find((c) => c.dataset.sessionId === id)!;
const sessionRequests = async () =>
  (await standin().requests("/v1/memory/sessions")).filter((r) => !r.path.includes("/messages")).map((r) => r.path);
const searchField = () => screen.getByPlaceholderText("Search conversations…");

async function showTab(count = 15) {
  const view = render(<ConversationsTab />);
  await waitFor(() => expect(cards()).toHaveLength(count));
  return view;
}

function storedSessions(n: number): MemorySession[] {
  return Array.from({ length: n }, (_, i) => ({
    session_id: `ses-${String(i + 1).padStart(3, "0")}`,
    message_count: 1,
    updated_at: new Date(Date.UTC(2025, 2, 5, 9, 0, 0) - i * 60_000).toISOString(),
    last_user_msg: `question ${i + 1}`,
    match_snippet: null,
  }));
}

/** Waits until the gateway has received a request for `path` (so a delay set for the next one holds it). */
async function received(path: string) {
  await waitFor(async () => expect(await sessionRequests()).toContain(path));
}

async function searchFor(text: string) {
  fireEvent.change(searchField(), { target: { value: text } });
  fireEvent.submit(searchField().closest("form")!);
}

describe("paging", () => {
  it("lists fifteen, asks for the rest from offset 15, and says when all are loaded", async () => {
    await showTab();
    expect(cardIds().slice(0, 3)).toEqual(["ses-research-0001", "ses-local-0002", "ses-local-0003"]);
    expect(screen.queryByText("All sessions loaded")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Load 15 more sessions…" }));
    await waitFor(() => expect(cards()).toHaveLength(18));
    expect(screen.getByText("All sessions loaded")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^Load/ })).not.toBeInTheDocument();
    expect(await sessionRequests()).toEqual([
      "/v1/memory/sessions?limit=16&offset=0",
      "/v1/memory/sessions?limit=16&offset=15",
    ]);
  });

  it.each([
    [16, 15, true, false],
    [15, 15, false, true],
    [3, 3, false, false],
  ])("%i stored sessions: %i listed, more offered %s, all loaded said %s", async (stored, listed, more, all) => {
    await standin().control("state/memorySessions", storedSessions(stored), "PUT");
    await showTab(listed);
    expect(screen.queryByRole("button", { name: "Load 15 more sessions…" }) !== null).toBe(more);
    expect(screen.queryByText("All sessions loaded") !== null).toBe(all);
  });

  it("a page of exactly sixteen asks again from offset 15 and then has nothing more", async () => {
    await standin().control("state/memorySessions", storedSessions(16), "PUT");
    await showTab();
    fireEvent.click(screen.getByRole("button", { name: "Load 15 more sessions…" }));
    await waitFor(() => expect(cards()).toHaveLength(16));
    expect(cardIds().at(-1)).toBe("ses-016");
    expect((await sessionRequests()).at(-1)).toBe("/v1/memory/sessions?limit=16&offset=15");
    expect(screen.getByText("All sessions loaded")).toBeInTheDocument();
  });

  it("shows the loading line first, the empty state with no sessions, and a failure in a danger box", async () => {
    await standin().fault({ path: "/v1/memory/sessions", delayMs: 300 });
    const view = render(<ConversationsTab />);
    expect(screen.getByTestId("sessions-loading")).toHaveTextContent(/^⠋ Loading sessions…$/);
    await waitFor(() => expect(cards()).toHaveLength(15));
    view.unmount();

    await standin().control("state/memorySessions", [], "PUT");
    const empty = render(<ConversationsTab />);
    await waitFor(() =>
      expect(screen.getByTestId("sessions-empty")).toHaveTextContent(
        "◉No conversation sessions found yet.Sessions are saved automatically when you chat with Zideve AI.",
      ),
    );
    empty.unmount();

    await standin().fault({ path: "/v1/memory/sessions", status: 503, detail: "memory store offline" });
    render(<ConversationsTab />);
    expect(await screen.findByRole("alert")).toHaveTextContent("⚠ memory store offline");
    expect(screen.queryByTestId("sessions-empty")).not.toBeInTheDocument();
  });
});

describe("search", () => {
  it("finds sessions by any message, shows the match and the query, and clears back to every session", async () => {
    await showTab();
    expect(screen.getByTestId("search-hint")).toHaveTextContent(
      "Searches the text of every message, not just the last one.",
    );
    await searchFor("  rsync ");
    await waitFor(() => expect(cardIds()).toEqual(["ses-local-0012"]));
    expect((await sessionRequests()).at(-1)).toBe("/v1/memory/sessions?limit=16&offset=0&q=rsync");
    expect(screen.getByTestId("search-hint")).toHaveTextContent("Conversations containing “rsync”");
    // The title is the matching excerpt; with a search active no card starts open.
    expect(card("ses-local-0012")).toHaveTextContent(/^```bash/);
    expect(within(card("ses-local-0012")).getAllByRole("button")[0]).toHaveAttribute("aria-expanded", "false");

    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    await waitFor(() => expect(cards()).toHaveLength(15));
    expect(searchField()).toHaveValue("");
    expect((await sessionRequests()).at(-1)).toBe("/v1/memory/sessions?limit=16&offset=0");
  });

  it("says when nothing matches and offers every session again", async () => {
    await showTab();
    await searchFor("zebra");
    await waitFor(() =>
      expect(screen.getByTestId("sessions-empty")).toHaveTextContent("No conversations match “zebra”."),
    );
    fireEvent.click(screen.getByRole("button", { name: "Show all conversations" }));
    await waitFor(() => expect(cards()).toHaveLength(15));
    expect(screen.getByTestId("search-hint")).toHaveTextContent("Searches the text");
  });

  it("reads '…' on the Search button while a load runs", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/sessions", delayMs: 300 });
    await searchFor("Lisbon");
    expect(screen.getByRole("button", { name: "…" })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole("button", { name: "Search" })).toBeInTheDocument());
  });
});

describe("answers that arrive after the user moved on", () => {
  it("drops a page of 'Load more' that arrives after a search", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/sessions", delayMs: 800 });
    fireEvent.click(screen.getByRole("button", { name: "Load 15 more sessions…" }));
    expect(await screen.findByText("Loading more…")).toBeInTheDocument();
    await received("/v1/memory/sessions?limit=16&offset=15");
    await searchFor("screenshots");
    await waitFor(() => expect(cardIds()).toEqual(["ses-local-0002", "ses-local-0017"]));
    // The late page has come in by now and changed nothing.
    await new Promise((r) => setTimeout(r, 900));
    expect(cardIds()).toEqual(["ses-local-0002", "ses-local-0017"]);
    expect(screen.queryByText("Loading more…")).not.toBeInTheDocument();
  });

  it("drops a search answered after the search was cleared", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/sessions", delayMs: 800 });
    await searchFor("screenshots");
    await received("/v1/memory/sessions?limit=16&offset=0&q=screenshots");
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    await waitFor(() => expect(cards()).toHaveLength(15));
    // The late search answer has come in by now and changed nothing.
    await new Promise((r) => setTimeout(r, 1000));
    expect(cards()).toHaveLength(15);
    expect(screen.getByTestId("search-hint")).toHaveTextContent("Searches the text");
  });

  it("drops what arrives after the tab was left", async () => {
    const view = await showTab();
    await standin().fault({ path: "/v1/memory/sessions", delayMs: 300 });
    fireEvent.click(screen.getByRole("button", { name: "Load 15 more sessions…" }));
    await received("/v1/memory/sessions?limit=16&offset=15");
    view.unmount();
    await standin().control("state/memorySessions", storedSessions(2), "PUT");
    await showTab(2);
    await new Promise((r) => setTimeout(r, 400));
    expect(cardIds()).toEqual(["ses-001", "ses-002"]);
  });
});

describe("a session card", () => {
  it("opens the first card at once and shows its runs, the last run open", async () => {
    await showTab();
    const first = card("ses-research-0001");
    expect(first).toHaveTextContent("Could you keep an eye on new agent-memory papers?");
    expect(first).toHaveTextContent(/5 msgs · /);
    const groups = await within(first).findAllByTestId("run-group");
    expect(groups.map((g) => g.querySelector("button")!.textContent)).toEqual([
      expect.stringMatching(/^▶run-1…2 msgs · user · assistant/),
      expect.stringMatching(/^▼run-2…3 msgs · tool_call · tool_result · assistant/),
    ]);
    const rows = within(groups[1]).getAllByTestId("memory-message");
    expect(rows.map((r) => within(r).getByTestId("message-role").textContent)).toEqual(["tool↑", "tool↓", "agent"]);
    expect(rows[2]).toHaveTextContent("9t");
    fireEvent.click(groups[0].querySelector("button")!);
    expect(within(groups[0]).getAllByTestId("memory-message")[0]).toHaveTextContent("user14t");
  });

  it("fetches a card's messages once, shows loading, failure and emptiness", async () => {
    await standin().control(
      "state/memoryMessages",
      {
        "ses-research-0001": [],
        "ses-local-0002": [],
      },
      "PUT",
    );
    await showTab();
    await waitFor(() => expect(card("ses-research-0001")).toHaveTextContent("No messages found."));

    await standin().fault({ path: "/v1/memory/sessions/ses-local-0002/messages", delayMs: 300 });
    const toggle = within(card("ses-local-0002")).getAllByRole("button")[0];
    fireEvent.click(toggle);
    expect(card("ses-local-0002")).toHaveTextContent("⠋ Loading messages…");
    await waitFor(() => expect(card("ses-local-0002")).toHaveTextContent("No messages found."));
    fireEvent.click(toggle);
    fireEvent.click(toggle);
    expect(await standin().requests("/v1/memory/sessions/ses-local-0002/messages")).toHaveLength(1);

    // ses-local-0003 is gone from the stored messages: the gateway answers 404.
    fireEvent.click(within(card("ses-local-0003")).getAllByRole("button")[0]);
    await waitFor(() => expect(card("ses-local-0003")).toHaveTextContent("⚠ Session not found"));
  });

  it("cuts long messages with Show more and Show less", async () => {
    await showTab();
    fireEvent.click(screen.getByRole("button", { name: "Load 15 more sessions…" }));
    await waitFor(() => expect(cards()).toHaveLength(18));
    const soulCard = card("ses-local-0018");
    fireEvent.click(within(soulCard).getAllByRole("button")[0]);
    const soulRow = (await within(soulCard).findAllByTestId("memory-message"))[0];
    expect(soulRow).toHaveTextContent(/^soul412t/);
    const text = soulRow.querySelector(".font-mono")!;
    expect(Array.from(text.textContent!)).toHaveLength(281);
    expect(text.textContent!.endsWith("…")).toBe(true);
    fireEvent.click(within(soulRow).getByRole("button", { name: "Show more" }));
    expect(text.textContent).toMatch(/session_search` for anything deeper\.\n$/);
    fireEvent.click(within(soulRow).getByRole("button", { name: "Show less" }));
    expect(text.textContent!.endsWith("…")).toBe(true);
  });
});
