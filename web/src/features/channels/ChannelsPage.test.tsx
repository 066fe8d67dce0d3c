// The Channels page against the stand-in gateway, with the page's channel stream open to it: the list,
// a thread joined and written to, live messages, the dialog, deletion, and conversations opened in the
// chat panel.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { useConnectionRegistry } from "../../lib/agents/connectionRegistry";
import type { Conversation } from "../../lib/api/types";
import { ChannelStream } from "../../lib/channels/channelStream";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { MAIN_TAB, usePanelStore } from "../../lib/agents/panelStore";
import { ChannelsPage } from "./ChannelsPage";
import { EMPTY } from "./texts";

const standin = withStandinGateway();

const CHANNEL = "chn-zideve-0001";
const conversationPath = (id: string) => `/v1/channels/${CHANNEL}/conversations/${id}`;

beforeEach(() => {
  useAgentRuntimeStore.setState({ runtimes: {} });
  useConnectionRegistry.setState({ connections: {} });
  usePanelStore.setState({ panelOpen: false, activeTab: MAIN_TAB, agentTabs: [] });
});
afterEach(() => {
  ChannelStream.stop();
  localStorage.clear();
});

const rows = () => screen.queryAllByTestId("conversation-row");
const row = (id: string) => rows().find((r) => r.dataset.conversationId === id)!;
const threadTexts = () => screen.queryAllByTestId("thread-message").map((m) => m.textContent);

async function showPage() {
  const view = render(<ChannelsPage />);
  expect(screen.getByText("Loading channels…")).toBeInTheDocument();
  await waitFor(() => expect(rows()).toHaveLength(3));
  return view;
}

/** Opens the stream and waits until the gateway holds it, so pushed events reach the page. */
async function openStream() {
  ChannelStream.start();
  await waitFor(async () => {
    const { streams } = await standin().control<{ streams: number }>("channel-events", { events: [] });
    expect(streams).toBe(1);
  });
}

const push = (...events: object[]) => standin().control("channel-events", { events });

describe("ChannelsPage", () => {
  it("lists the conversations with their titles, kinds and what a click does", async () => {
    await showPage();
    expect(within(row("cnv-0001")).getByText("Research Assistant")).toBeInTheDocument();
    expect(row("cnv-0001")).toHaveTextContent("Direct · ");
    expect(row("cnv-0001")).toHaveTextContent("Open in chat ›");
    expect(row("cnv-0002")).toHaveTextContent("Research Assistant, Inbox Triage");
    expect(row("cnv-0002")).toHaveTextContent("Agent ↔ Agent · ");
    expect(row("cnv-0002")).toHaveTextContent("View ›");
    expect(row("cnv-0003")).toHaveTextContent("Launch planning");
    expect(row("cnv-0003")).toHaveTextContent("Group · ");
  });

  it("says so when there are no conversations, and without a channel + New opens nothing", async () => {
    await standin().control("state/channels", [], "PUT");
    render(<ChannelsPage />);
    await screen.findByText("No conversations yet. Start one, or an agent will message you here.");
    fireEvent.click(screen.getByText("+ New"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("shows a failed load's message with Reload, never that there are no conversations; Reload loads", async () => {
    await standin().fault({ path: "/v1/channels", status: 500, detail: "channels are resting" });
    render(<ChannelsPage />);
    await screen.findByText("⚠ channels are resting");
    expect(screen.queryByText(EMPTY)).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(rows().length).toBeGreaterThan(0));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("a thread between agents is joined, written to once, and takes live messages of its own only", async () => {
    await showPage();
    await openStream();
    fireEvent.click(within(row("cnv-0002")).getByText("View ›"));
    await waitFor(() => expect(threadTexts()).toHaveLength(3));
    expect(threadTexts()[0]).toBe(
      "Inbox TriageThree customer mails ask about the agent-memory paper. Do you have a summary?",
    );
    expect(screen.getByText("You're viewing this thread. Join to participate.")).toBeInTheDocument();

    fireEvent.click(screen.getByText("Join thread"));
    const box = await screen.findByPlaceholderText("Message…");
    expect(screen.getByText("Send")).toBeDisabled();
    fireEvent.change(box, { target: { value: "  Please cc me next time.  " } });
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(threadTexts()).toContain("YouPlease cc me next time."));
    expect(box).toHaveValue("");
    const mine = screen.getAllByTestId("thread-message").find((m) => m.dataset.mine === "true")!;
    expect(mine).toHaveClass("self-end");

    // Both cloud agents answer through the stream.
    await waitFor(() =>
      expect(threadTexts().filter((t) => t?.includes("noted: “Please cc me next time.”"))).toHaveLength(2),
    );

    // The stream's copy of the user's own message is not listed again; another conversation's message
    // reloads the list and leaves the thread as it is.
    const [posted] = (await standin().state<{ id: string; body: string }[]>("channelMessages")).filter(
      (m) => m.body === "Please cc me next time.",
    );
    const listLoads = async () =>
      (await standin().requests(`/v1/channels/${CHANNEL}/conversations`)).filter(
        (r) => r.method === "GET" && !r.path.includes("/messages"),
      ).length;
    const before = await listLoads();
    await push(
      { type: "channel_message", conversation_id: "cnv-0002", message: { ...posted } },
      {
        type: "channel_message",
        conversation_id: "cnv-0003",
        message: { id: "x-1", sender_type: "agent", body: "elsewhere" },
      },
      {
        type: "channel_message",
        conversation_id: "cnv-0002",
        message: { id: "x-2", sender_type: "agent", sender_id: "agt-inbox-0002", body: "live one" },
      },
    );
    await waitFor(() => expect(threadTexts().at(-1)).toBe("Inbox Triagelive one"));
    expect(threadTexts().filter((t) => t?.includes("Please cc me next time."))).toHaveLength(3);
    expect(threadTexts().join()).not.toContain("elsewhere");
    await waitFor(async () => expect(await listLoads()).toBeGreaterThan(before));

    fireEvent.click(screen.getByTitle("Back to channels"));
    await waitFor(() => expect(rows()).toHaveLength(3));
  });

  it("a sent message whose stream copy arrives before the post's answer is listed once", async () => {
    await showPage();
    await openStream();
    fireEvent.click(within(row("cnv-0003")).getByText("View ›"));
    await waitFor(() => expect(threadTexts()).toHaveLength(3));
    const sent = {
      id: "msg-early",
      conversation_id: "cnv-0003",
      sender_type: "user",
      sender_id: (await standin().state<{ sender_id: string }[]>("channelMessages")).find((m) => m.sender_id)!
        .sender_id,
      direction: "inbound",
      body: "On my way.",
      payload: {},
      status: "delivered",
      created_at: new Date().toISOString(),
    };
    await standin().fault({
      method: "POST",
      path: conversationPath("cnv-0003") + "/messages",
      delayMs: 500,
      status: 201,
      body: JSON.stringify(sent),
      contentType: "application/json",
    });
    fireEvent.change(screen.getByPlaceholderText("Message…"), { target: { value: "On my way." } });
    fireEvent.click(screen.getByText("Send"));
    await push({ type: "channel_message", conversation_id: "cnv-0003", message: sent });
    await waitFor(() => expect(threadTexts()).toContain("YouOn my way."));
    await waitFor(() => expect(screen.getByPlaceholderText("Message…")).toHaveValue(""));
    expect(threadTexts().filter((t) => t === "YouOn my way.")).toHaveLength(1);
  });

  it("a live message that arrives while the thread's history loads stays, after the history, once", async () => {
    await showPage();
    await openStream();
    await standin().fault({ pathPrefix: conversationPath("cnv-0002") + "/messages", delayMs: 800 });
    fireEvent.click(within(row("cnv-0002")).getByText("View ›"));
    const live = { id: "x-live", sender_type: "agent", sender_id: "agt-inbox-0002", body: "arrived first" };
    await push(
      { type: "channel_message", conversation_id: "cnv-0002", message: live },
      { type: "channel_message", conversation_id: "cnv-0002", message: live },
    );
    await waitFor(() => expect(threadTexts()).toEqual(["Inbox Triagearrived first"]));
    await waitFor(() => expect(threadTexts()).toHaveLength(4));
    expect(threadTexts()[0]).toContain("Three customer mails");
    expect(threadTexts().at(-1)).toBe("Inbox Triagearrived first");
  });

  it("a quick switch between threads never shows the first thread's late answer", async () => {
    await showPage();
    await standin().fault({ pathPrefix: conversationPath("cnv-0002") + "/messages", delayMs: 600 });
    fireEvent.click(within(row("cnv-0002")).getByText("View ›"));
    fireEvent.click(screen.getByTitle("Back to channels"));
    fireEvent.click(within(row("cnv-0003")).getByText("View ›"));
    await waitFor(() => expect(threadTexts()).toHaveLength(3));
    await act(() => new Promise((r) => setTimeout(r, 900)));
    expect(threadTexts()[0]).toBe("YouThe launch is next Thursday. What do we still need?");
    expect(threadTexts().join()).not.toContain("customer mails");
  });

  it("deletes a conversation after its confirmation", async () => {
    await showPage();
    fireEvent.click(within(row("cnv-0003")).getByTitle("Delete conversation"));
    expect(screen.queryAllByTestId("thread-view")).toHaveLength(0);
    fireEvent.click(within(row("cnv-0003")).getByText("Delete?"));
    await waitFor(() => expect(rows()).toHaveLength(2));
    const left = await standin().state<Conversation[]>("conversations");
    expect(left.map((c) => c.id)).toEqual(["cnv-0001", "cnv-0002"]);
  });

  it("the dialog creates a conversation between two agents and opens it in the thread view", async () => {
    await standin().control(
      "state/agents",
      [
        {
          id: "agt-research-0001",
          type: "remote",
          label: "Research Assistant",
          running: true,
          task_count: 0,
          role_name: null,
        },
        { id: "agt-inbox-0002", type: "remote", label: "Inbox Triage", running: false, task_count: 0, role_name: null },
        { id: "agt-local-0003", type: "local", label: "Local agent", running: false, task_count: 0, role_name: null },
      ],
      "PUT",
    );
    await showPage();
    fireEvent.click(screen.getByText("+ New"));
    const dialog = within(screen.getByRole("dialog"));
    expect(dialog.getByText("Pick one agent to chat with.")).toBeInTheDocument();
    const create = dialog.getByText("Create");
    for (const label of ["Research Assistant", "Inbox Triage", "Local agent"])
      fireEvent.click(dialog.getByLabelText(label));
    expect(create).toBeDisabled();
    fireEvent.click(dialog.getByText("Between two agents"));
    expect(dialog.getByText("Pick two agents to connect.")).toBeInTheDocument();
    expect(dialog.getByLabelText("Local agent")).not.toBeChecked();
    for (const label of ["Research Assistant", "Inbox Triage", "Local agent"])
      fireEvent.click(dialog.getByLabelText(label));
    expect(create).toBeDisabled();
    fireEvent.click(dialog.getByLabelText("Research Assistant"));
    expect(create).toBeEnabled();
    fireEvent.click(create);

    await screen.findByTestId("thread-view");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByText("Agent ↔ Agent")).toBeInTheDocument();
    const posts = (await standin().requests(`/v1/channels/${CHANNEL}/conversations`)).filter(
      (r) => r.method === "POST",
    );
    expect(posts.map((r) => JSON.parse(r.body))).toEqual([
      {
        kind: "agent_to_agent",
        agent_ids: ["agt-inbox-0002", "agt-local-0003"],
      },
    ]);
  });

  it("the dialog shows a refused creation and closes on its backdrop", async () => {
    await showPage();
    await standin().fault({
      method: "POST",
      path: `/v1/channels/${CHANNEL}/conversations`,
      status: 422,
      detail: "no more conversations",
    });
    fireEvent.click(screen.getByText("+ New"));
    fireEvent.click(screen.getByLabelText("Inbox Triage"));
    fireEvent.click(screen.getByText("Create"));
    await screen.findByText("no more conversations");
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("a direct conversation with a cloud agent opens in the chat from its stored session, rebuilt only once", async () => {
    await showPage();
    fireEvent.click(within(row("cnv-0001")).getByText("Open in chat ›"));
    await waitFor(() => expect(usePanelStore.getState().activeTab).toBe("agt-research-0001"));
    const runtime = getRuntime("agt-research-0001");
    expect(runtime.sessionId).toBe("ses-research-0001");
    expect(runtime.messages.length).toBeGreaterThan(0);
    expect(runtime.messages[0].id.startsWith("seed-")).toBe(true);
    expect(screen.queryByTestId("thread-view")).not.toBeInTheDocument();

    const sessionLoads = async () =>
      (await standin().requests("/v1/memory/sessions/ses-research-0001/messages")).length;
    expect(await sessionLoads()).toBe(1);
    const shown = runtime.messages;
    fireEvent.click(within(row("cnv-0001")).getByText("Open in chat ›"));
    await act(() => new Promise((r) => setTimeout(r, 200)));
    expect(await sessionLoads()).toBe(1);
    expect(getRuntime("agt-research-0001").messages).toBe(shown);
  });

  it("a stored session without user or agent messages is rebuilt from the channel's messages", async () => {
    await standin().fault({
      pathPrefix: "/v1/memory/sessions/ses-research-0001/messages",
      status: 404,
      detail: "Session not found",
    });
    await showPage();
    fireEvent.click(within(row("cnv-0001")).getByText("Open in chat ›"));
    await waitFor(() => expect(usePanelStore.getState().activeTab).toBe("agt-research-0001"));
    const texts = getRuntime("agt-research-0001").messages.map((m) => [m.role, m.id]);
    expect(texts).toEqual([
      ["user", "seed-msg-0001"],
      ["agent", "seed-msg-0002"],
    ]);
  });
});
