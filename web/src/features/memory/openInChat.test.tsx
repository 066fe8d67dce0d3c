// "Open in chat" against the stand-in gateway: the stored conversation is rebuilt in the agent's chat and
// the next message continues it; a conversation that cannot be fetched changes nothing; the chat that the
// panel shows is the one opened.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import { ConnectionRegistry, useConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { FakeSocket, installFakeSocket } from "../../lib/agents/fakeSocket.testkit";
import { RemoteAgentConnection } from "../../lib/agents/remoteConnection";
import { getRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { Agent } from "../../lib/api/types";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import { writeLocalAgentId } from "../../lib/settings/storedKeys";
import { usePanelStore } from "../../lib/agents/panelStore";
import { ConversationsTab } from "./ConversationsTab";
import { chatSeed } from "../../lib/agents/runtime.testkit";

const standin = withStandinGateway();

const LOCAL: Agent = {
  id: "agt-local-0009",
  type: "local",
  label: "Local agent",
  running: false,
  task_count: 0,
  role_name: null,
};
const RESEARCH: Agent = {
  id: "agt-research-0001",
  type: "remote",
  label: "Research Assistant",
  running: true,
  task_count: 2,
  role_name: "Researcher",
};
const DAEMON = { url: "ws://127.0.0.1:41000/ws", token: "t" };
const OPEN = "Open this conversation in the chat window";

beforeEach(() => {
  installFakeSocket();
  useConnectionRegistry.setState({ connections: {} });
  useAgentRuntimeStore.setState({ runtimes: {} });
  usePanelStore.setState({ panelOpen: true, activeTab: "main", agentTabs: [] });
  useAgentsStore.setState({ agents: [LOCAL, RESEARCH], loading: false, error: null });
  writeLocalAgentId(LOCAL.id);
});
afterEach(() => {
  for (const id of Object.keys(useConnectionRegistry.getState().connections)) ConnectionRegistry.removeConnection(id);
});

const card = (id: string) => screen.getAllByTestId("session-card").find((c) => c.dataset.sessionId === id)!;
const openButton = (id: string) => within(card(id)).getByRole("button", { name: OPEN });

async function showTab() {
  render(<ConversationsTab />);
  await waitFor(() => expect(screen.getAllByTestId("session-card")).toHaveLength(15));
}

/** The local agent's daemon connection with its socket open, as the app root leaves it. */
function connectLocalAgent(): FakeSocket {
  ConnectionRegistry.connectOrUpdate(LOCAL.id, DAEMON);
  const sock = FakeSocket.latest();
  sock.open();
  sock.sent = [];
  return sock;
}

const chatSessions = (sock: FakeSocket) =>
  sock
    .frames()
    .filter((f) => f.type === "chat_request")
    .map((f) => f.session_id);

/** The chat as the panel shows it: role and text of each message. */
const chatOf = (agentId: string) =>
  getRuntime(agentId).messages.map((m) => [
    m.role,
    m.parts.map((p) => (p.type === "text" ? p.content : p.type)).join(""),
  ]);

describe("Open in chat", () => {
  it("rebuilds the stored conversation in the agent's chat, marks it current, and the next message continues it", async () => {
    const sock = connectLocalAgent();
    usePanelStore.getState().openAgentTab(LOCAL);
    chatSeed.addSystemMessage(LOCAL.id, "old", "an earlier chat");
    await showTab();
    expect(within(card("ses-research-0001")).queryByText("current")).not.toBeInTheDocument();

    fireEvent.click(openButton("ses-research-0001"));
    await waitFor(() => expect(getRuntime(LOCAL.id).sessionId).toBe("ses-research-0001"));
    // Only the user's and the agent's messages, in stored order; the tool messages are left out.
    expect(chatOf(LOCAL.id)).toEqual([
      ["user", "Could you keep an eye on new agent-memory papers?"],
      ["agent", "Of course — I added a weekly scan every Monday at 09:00."],
      ["agent", "The first scan runs next Monday."],
    ]);
    expect(getRuntime(LOCAL.id).messages.map((m) => [m.id, m.runId])).toEqual([
      ["mem-mm-1", undefined],
      ["mem-mm-2", "mem-run-mm-2"],
      ["mem-mm-4", "mem-run-mm-4"],
    ]);
    expect(usePanelStore.getState().activeTab).toBe(LOCAL.id);
    expect(within(card("ses-research-0001")).getByText("current")).toBeInTheDocument();
    await waitFor(() => expect(openButton("ses-research-0001")).toBeEnabled());

    ConnectionRegistry.getConnection(LOCAL.id)!.sendMessage("and the week after?");
    expect(chatSessions(sock)).toEqual(["ses-research-0001"]);
  });

  it("leaves the chat and its session as they were when the conversation cannot be fetched", async () => {
    const sock = connectLocalAgent();
    usePanelStore.getState().openAgentTab(LOCAL);
    chatSeed.addSystemMessage(LOCAL.id, "old", "an earlier chat");
    const before = getRuntime(LOCAL.id);
    await showTab();
    await standin().fault({
      path: "/v1/memory/sessions/ses-local-0002/messages",
      status: 503,
      detail: "memory store offline",
      delayMs: 200,
    });

    fireEvent.click(openButton("ses-local-0002"));
    expect(openButton("ses-local-0002")).toBeDisabled();
    expect(openButton("ses-local-0002")).toHaveTextContent("⠋");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "⚠ Could not open that conversation: memory store offline",
    );
    expect(openButton("ses-local-0002")).toBeEnabled();
    expect(getRuntime(LOCAL.id)).toBe(before);

    ConnectionRegistry.getConnection(LOCAL.id)!.sendMessage("still here?");
    expect(chatSessions(sock)).toEqual([before.sessionId]);
  });

  it("switches a local agent without a connection when its connection is made", async () => {
    await showTab();
    fireEvent.click(openButton("ses-local-0003"));
    await waitFor(() => expect(usePanelStore.getState().activeTab).toBe(LOCAL.id));
    expect(chatOf(LOCAL.id)).toEqual([
      ["user", "What is the weather in Lisbon?"],
      ["agent", "Sunny, 21 °C, light wind from the north."],
    ]);
    expect(within(card("ses-local-0003")).getByText("current")).toBeInTheDocument();

    const sock = connectLocalAgent();
    ConnectionRegistry.getConnection(LOCAL.id)!.sendMessage("and tomorrow?");
    expect(chatSessions(sock)).toEqual(["ses-local-0003"]);
  });

  it("opens in the chat that the panel shows, not the tab id left behind by a closed tab", async () => {
    const panel = usePanelStore.getState();
    panel.openAgentTab(RESEARCH);
    panel.openAgentTab(LOCAL);
    panel.closeAgentTab(LOCAL.id);
    expect(usePanelStore.getState().activeTab).toBe("main");
    await showTab();

    fireEvent.click(openButton("ses-local-0002"));
    await waitFor(() => expect(getRuntime(RESEARCH.id).sessionId).toBe("ses-local-0002"));
    expect(chatOf(RESEARCH.id)).toEqual([
      ["user", "Rename the screenshots on my desktop by date."],
      ["agent", "Done: 14 files renamed to YYYY-MM-DD form."],
    ]);
    expect(getRuntime(LOCAL.id).sessionId).not.toBe("ses-local-0002");
    expect(usePanelStore.getState().activeTab).toBe(RESEARCH.id);

    // The cloud agent's connection was made for it, and its next request continues the stored session.
    const connection = ConnectionRegistry.getConnection(RESEARCH.id);
    expect(connection).toBeInstanceOf(RemoteAgentConnection);
    connection!.sendMessage("and the ones in Downloads?");
    await waitFor(async () => {
      const stored = await standin().state<Record<string, { content: string }[]>>("memoryMessages");
      expect(stored["ses-local-0002"].map((m) => m.content)).toContain("and the ones in Downloads?");
    });
  });

  it("of two conversations opened one after the other, only the last one clicked reaches the chat", async () => {
    await showTab();
    await standin().fault({ path: "/v1/memory/sessions/ses-local-0002/messages", delayMs: 500 });
    fireEvent.click(openButton("ses-local-0002"));
    await waitFor(async () => expect((await standin().requests("/v1/memory/sessions/ses-local-0002")).length).toBe(1));
    fireEvent.click(openButton("ses-local-0003"));
    await waitFor(() => expect(getRuntime(LOCAL.id).sessionId).toBe("ses-local-0003"));
    await new Promise((r) => setTimeout(r, 700));
    expect(getRuntime(LOCAL.id).sessionId).toBe("ses-local-0003");
    expect(chatOf(LOCAL.id)[0]).toEqual(["user", "What is the weather in Lisbon?"]);
  });

  it("is not offered without an agent to open it in", async () => {
    useAgentsStore.setState({ agents: [] });
    await showTab();
    expect(screen.queryByRole("button", { name: OPEN })).not.toBeInTheDocument();
  });
});
