// The Overview page's agent actions against the stand-in gateway, with a fake command bridge standing in
// for the native side and recording connections standing in for the daemon sockets.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAgentsStore } from "../../lib/agents/agentsStore";
import type { AgentConnection, ConnectionConfig } from "../../lib/agents/connection";
import { ConnectionRegistry, useConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { getRuntime, useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import type { ConnectionStatus } from "../../lib/agents/runtimeTypes";
import { agentsApi } from "../../lib/api/agents";
import { withStandinGateway } from "../../lib/gateway/standinGateway.testkit";
import type { Agent } from "../../lib/api/types";
import { RemoteAgentConnection } from "../../lib/agents/remoteConnection";
import { readDaemonConfig } from "../../lib/settings/daemonConfig";
import { LOCAL_AGENT_ID_KEY } from "../../lib/settings/keys";
import { MAIN_TAB, usePanelStore } from "../../lib/agents/panelStore";
import { OverviewPage } from "./OverviewPage";
import { chatSeed } from "../../lib/agents/runtime.testkit";

const standin = withStandinGateway();
const RESEARCH = "agt-research-0001"; // remote, running
const INBOX = "agt-inbox-0002"; // remote, stopped
const DAEMON = { url: "ws://127.0.0.1:45678/ws", token: "daemon-token", running: true };

type Handler = (args: Record<string, unknown>) => unknown;
let bridgeCalls: [string, Record<string, unknown>][];

/** The shell's bridge, answering each command by its handler; unknown commands fail. */
function installBridge(handlers: Record<string, Handler>) {
  vi.stubGlobal("__ZUDODURE__", {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      bridgeCalls.push([cmd, args]);
      const handler = handlers[cmd];
      if (handler === undefined) throw `unexpected command ${cmd}`;
      return handler(args);
    },
  });
}

/** A connection that, like a real one, marks the agent connected on connect and disconnected on disconnect. */
function recordingConnection(agentId: string): AgentConnection {
  const setStatus = (id: string, status: ConnectionStatus) => chatSeed.set(id, { status });
  return {
    kind: "local",
    getConn: () => ({ url: "", token: "" }),
    newSession: () => "s",
    openSession: () => {},
    connect: () => setStatus(agentId, "connected"),
    disconnect: () => setStatus(agentId, "disconnected"),
    updateConfig: () => setStatus(agentId, "connected"),
    sendMessage: () => {},
    runTask: async () => ({ success: true }),
    sendCancel: () => {},
    sendShellApprovalResponse: () => {},
    sendFsApprovalResponse: () => {},
    sendSkillSuggestionResponse: () => {},
    getSessionId: () => "s",
  };
}

let connected: [string, ConnectionConfig][];

beforeEach(() => {
  bridgeCalls = [];
  connected = [];
  useAgentsStore.setState({ agents: [], loading: false, error: null });
  useAgentRuntimeStore.setState({ runtimes: {} });
  useConnectionRegistry.setState({ connections: {} });
  usePanelStore.setState({ panelOpen: false, activeTab: MAIN_TAB, agentTabs: [] });
  vi.spyOn(ConnectionRegistry, "connectOrUpdate").mockImplementation((agentId, config) => {
    connected.push([agentId, config]);
    const connection = recordingConnection(agentId);
    useConnectionRegistry.setState((s) => ({ connections: { ...s.connections, [agentId]: connection } }));
    connection.connect();
    return connection;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function addLocal(label = "Desk"): Promise<Agent> {
  return agentsApi.create("local", label);
}

async function renderPage() {
  render(<OverviewPage />);
  await waitFor(() => expect(useAgentsStore.getState().loading).toBe(false));
  await screen.findAllByTestId("agent-row");
}

const row = (label: string) => screen.getAllByTestId("agent-row").find((r) => within(r).queryByTitle(label) !== null)!;
const dotOf = (label: string) => within(row(label)).getByTestId("agent-dot").getAttribute("title");

function choose(label: string, item: string) {
  fireEvent.click(within(row(label)).getAllByRole("button")[0]);
  const entry = within(row(label)).getByRole("menuitem", { name: item });
  expect(entry).toBeEnabled();
  fireEvent.click(entry);
}

const gatewayAgents = () => standin().state<Agent[]>("agents");
const posted = async (path: string) => (await standin().requests(path)).filter((r) => r.method !== "GET").length;

describe("the Agents section's states", () => {
  it("shows the loading line, then every agent of the account", async () => {
    await standin().fault({ path: "/v1/agents", delayMs: 200 });
    render(<OverviewPage />);
    expect(screen.getByRole("heading", { name: "Overview" })).toBeInTheDocument();
    expect(screen.getByText("Loading agents…")).toBeInTheDocument();
    await screen.findAllByTestId("agent-row");
    expect(screen.queryByText("Loading agents…")).not.toBeInTheDocument();
    expect(screen.getAllByTestId("agent-row").map((r) => r.dataset.agentId)).toEqual([RESEARCH, INBOX]);
    expect(dotOf("Research Assistant")).toBe("running");
    expect(dotOf("Inbox Triage")).toBe("offline");
  });

  it("shows a failed list as one error line with Reload and no empty notice; Reload lists the agents", async () => {
    await standin().fault({ path: "/v1/agents", status: 500, detail: "agents service down" });
    render(<OverviewPage />);
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("⚠ agents service down");
    expect(screen.queryByText(/No agents yet/)).not.toBeInTheDocument();
    fireEvent.click(within(alert).getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(screen.getAllByTestId("agent-row")).toHaveLength(2));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("says so when the account has no agents", async () => {
    await agentsApi.remove(RESEARCH);
    await agentsApi.remove(INBOX);
    render(<OverviewPage />);
    expect(await screen.findByText("No agents yet. Add one to start assigning tasks.")).toBeInTheDocument();
  });

  it("adds an agent through the dialog without starting it", async () => {
    installBridge({});
    await renderPage();
    fireEvent.click(screen.getByRole("button", { name: "+ Add agent" }));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Second desk" } });
    fireEvent.click(screen.getByRole("button", { name: "Add agent" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(dotOf("Second desk")).toBe("offline");
    expect(bridgeCalls).toEqual([]);
  });
});

describe("running and stopping a local agent", () => {
  it("starts its daemon through the native side and connects to it, leaving the stored daemon settings alone", async () => {
    const desk = await addLocal();
    installBridge({ start_agent_daemon: () => DAEMON });
    const before = readDaemonConfig();
    await renderPage();
    choose("Desk", "Run");
    await waitFor(() => expect(dotOf("Desk")).toBe("running"));
    expect(bridgeCalls).toEqual([["start_agent_daemon", { agentId: desk.id }]]);
    expect(connected).toEqual([[desk.id, { url: DAEMON.url, token: DAEMON.token }]]);
    expect(readDaemonConfig()).toEqual(before);
    expect(usePanelStore.getState().agentTabs).toEqual([]);
  });

  it("stops it by dropping the connection first, then the daemon", async () => {
    const desk = await addLocal();
    let statusAtStop: string | undefined;
    installBridge({
      start_agent_daemon: () => DAEMON,
      stop_agent_daemon: () => {
        statusAtStop = getRuntime(desk.id).status;
        return null;
      },
    });
    await renderPage();
    choose("Desk", "Run");
    await waitFor(() => expect(dotOf("Desk")).toBe("running"));
    choose("Desk", "Stop");
    await waitFor(() => expect(bridgeCalls.at(-1)).toEqual(["stop_agent_daemon", { agentId: desk.id }]));
    expect(statusAtStop).toBe("disconnected");
    expect(ConnectionRegistry.getConnection(desk.id)).toBeUndefined();
    expect(dotOf("Desk")).toBe("offline");
  });

  it("counts a started daemon whose connection has not authenticated as not running, and runs it again", async () => {
    const desk = await addLocal();
    installBridge({ start_agent_daemon: () => DAEMON });
    chatSeed.set(desk.id, { status: "connecting" });
    await renderPage();
    expect(dotOf("Desk")).toBe("offline");
    fireEvent.click(within(row("Desk")).getAllByRole("button")[0]);
    expect(within(row("Desk")).getByRole("menuitem", { name: "Open" })).toBeDisabled();
    fireEvent.click(within(row("Desk")).getByRole("menuitem", { name: "Run" }));
    await waitFor(() => expect(connected).toHaveLength(1));
    expect(bridgeCalls).toEqual([["start_agent_daemon", { agentId: desk.id }]]);
  });

  it.each([
    ["outside the desktop shell", false, "⚠ Could not start the agent daemon (desktop only)."],
    [
      "inside it, with the native reason",
      true,
      "⚠ Could not start the agent daemon: spawn failed: No such file or directory",
    ],
  ])("shows a failed start %s, until dismissed", async (_, desktop, shown) => {
    await addLocal();
    if (desktop)
      installBridge({
        start_agent_daemon: () => {
          throw "spawn failed: No such file or directory";
        },
      });
    await renderPage();
    choose("Desk", "Run");
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(connected).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "dismiss" }));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("clears the last action error when the next action starts", async () => {
    await addLocal();
    await renderPage();
    choose("Desk", "Run");
    await screen.findByRole("alert");
    installBridge({ start_agent_daemon: () => DAEMON });
    choose("Desk", "Run");
    await waitFor(() => expect(dotOf("Desk")).toBe("running"));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});

describe("running a remote agent", () => {
  it("starts at once below the plan's allowance", async () => {
    await agentsApi.stop(RESEARCH);
    await renderPage();
    choose("Inbox Triage", "Run");
    await waitFor(() => expect(dotOf("Inbox Triage")).toBe("running"));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect((await gatewayAgents()).find((a) => a.id === INBOX)?.running).toBe(true);
  });

  it("asks at the allowance; Cancel sends nothing; Run anyway starts without a second check", async () => {
    await renderPage();
    choose("Inbox Triage", "Run");
    const dialog = await screen.findByRole("dialog", { name: "Run remote agent" });
    expect(dialog).toHaveTextContent("This exceeds your plan's 1 free remote agent.");
    expect(dialog).toHaveTextContent("~120 credits/hour (~2880 credits/day)");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(await posted(`/v1/agents/${INBOX}/run`)).toBe(0);

    choose("Inbox Triage", "Run");
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Run anyway" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(dotOf("Inbox Triage")).toBe("running");
    expect(await posted(`/v1/agents/${INBOX}/run`)).toBe(1);
    expect(await standin().requests("/v1/agents/quota")).toHaveLength(2);
  });

  it("asks, saying so, when the allowance could not be checked", async () => {
    await standin().fault({ path: "/v1/agents/quota", status: 502, detail: "bad gateway" });
    await renderPage();
    choose("Inbox Triage", "Run");
    const dialog = await screen.findByRole("dialog", { name: "Run remote agent" });
    expect(dialog).toHaveTextContent("Your plan's free remote agent allowance could not be checked.");
    expect(await posted(`/v1/agents/${INBOX}/run`)).toBe(0);
    fireEvent.click(within(dialog).getByRole("button", { name: "Run anyway" }));
    await waitFor(() => expect(dotOf("Inbox Triage")).toBe("running"));
  });

  it("keeps the prompt open with the error when the confirmed start fails", async () => {
    await standin().fault({
      method: "POST",
      path: `/v1/agents/${INBOX}/run`,
      status: 402,
      detail: "Not enough credits",
    });
    await renderPage();
    choose("Inbox Triage", "Run");
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Run anyway" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent("⚠ Not enough credits");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(dotOf("Inbox Triage")).toBe("offline");
  });

  it("shows a failed start below the allowance as the action error", async () => {
    await agentsApi.stop(RESEARCH);
    await standin().fault({
      method: "POST",
      path: `/v1/agents/${INBOX}/run`,
      status: 409,
      detail: "Agent is archived",
    });
    await renderPage();
    choose("Inbox Triage", "Run");
    expect(await screen.findByRole("alert")).toHaveTextContent("⚠ Agent is archived");
  });

  it("opens its chat through a remote connection, and Stop stops it in the cloud and drops the connection", async () => {
    await renderPage();
    choose("Research Assistant", "Open");
    expect(ConnectionRegistry.getConnection(RESEARCH)).toBeInstanceOf(RemoteAgentConnection);
    expect(usePanelStore.getState()).toMatchObject({ panelOpen: true, activeTab: RESEARCH });
    expect(usePanelStore.getState().agentTabs.map((t) => t.id)).toEqual([RESEARCH]);

    choose("Research Assistant", "Stop");
    await waitFor(() => expect(dotOf("Research Assistant")).toBe("offline"));
    expect(ConnectionRegistry.getConnection(RESEARCH)).toBeUndefined();
    expect((await gatewayAgents()).find((a) => a.id === RESEARCH)?.running).toBe(false);
  });
});

describe("deleting an agent", () => {
  async function deleteThrough(label: string) {
    choose(label, "Delete");
    const dialog = await screen.findByRole("dialog", { name: "Delete agent" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    return dialog;
  }

  it("deletes a local agent in the cloud first, then its connection, data and tab", async () => {
    const desk = await addLocal();
    localStorage.setItem(LOCAL_AGENT_ID_KEY, desk.id);
    let listedAtRemoval: boolean | undefined;
    installBridge({
      start_agent_daemon: () => DAEMON,
      stop_agent_daemon: () => null,
      remove_agent_data: async () => {
        listedAtRemoval = (await gatewayAgents()).some((a) => a.id === desk.id);
        return null;
      },
    });
    await renderPage();
    choose("Desk", "Run");
    await waitFor(() => expect(dotOf("Desk")).toBe("running"));
    act(() => usePanelStore.getState().openAgentTab(desk));
    chatSeed.set(desk.id, {
      tokenUsage: { promptTokens: 9, completionTokens: 9, totalTokens: 18, contextWindow: 1000 },
    });
    choose("Desk", "Stop");
    await waitFor(() => expect(dotOf("Desk")).toBe("offline"));

    await deleteThrough("Desk");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(listedAtRemoval).toBe(false);
    expect(bridgeCalls.at(-1)).toEqual(["remove_agent_data", { agentId: desk.id }]);
    expect(screen.queryByTitle("Desk")).not.toBeInTheDocument();
    expect(usePanelStore.getState().agentTabs).toEqual([]);
    // The device's own local agent: its stored id goes, and the cards fall back to their defaults.
    expect(localStorage.getItem(LOCAL_AGENT_ID_KEY)).toBeNull();
    expect(screen.getByText("of 128,000 tokens")).toBeInTheDocument();
  });

  it("leaves everything as it was when the cloud deletion fails", async () => {
    const desk = await addLocal();
    installBridge({ remove_agent_data: () => null });
    await standin().fault({ method: "DELETE", path: `/v1/agents/${desk.id}`, status: 500, detail: "archive failed" });
    await renderPage();
    const dialog = await deleteThrough("Desk");
    expect(await within(dialog).findByRole("alert")).toHaveTextContent("⚠ archive failed");
    expect(bridgeCalls).toEqual([]);
    expect(row("Desk")).toBeInTheDocument();
    expect((await gatewayAgents()).some((a) => a.id === desk.id)).toBe(true);
  });

  it("keeps an agent whose local data could not be removed listed with the error; a later Delete removes it", async () => {
    const desk = await addLocal();
    let removable = false;
    installBridge({
      remove_agent_data: () => {
        if (!removable) throw "failed to remove agent data: Permission denied";
        return null;
      },
    });
    await renderPage();
    const dialog = await deleteThrough("Desk");
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(
      "⚠ failed to remove agent data: Permission denied",
    );
    expect((await gatewayAgents()).some((a) => a.id === desk.id)).toBe(false);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    // The cloud no longer lists it; the page, shown again, still does, so its folder can still go.
    await act(() => useAgentsStore.getState().fetch());
    expect(row("Desk")).toBeInTheDocument();

    removable = true;
    await deleteThrough("Desk");
    await waitFor(() => expect(screen.queryByTitle("Desk")).not.toBeInTheDocument());
    expect(bridgeCalls.filter(([cmd]) => cmd === "remove_agent_data")).toHaveLength(2);
    expect((await standin().requests(`/v1/agents/${desk.id}`)).filter((r) => r.method === "DELETE")).toHaveLength(1);
  });

  it.each([
    ["a local agent outside the desktop shell", "Desk"],
    ["a remote agent", "Inbox Triage"],
  ])("deletes only the cloud record of %s", async (_, label) => {
    if (label === "Desk") await addLocal();
    await renderPage();
    await deleteThrough(label);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect((await gatewayAgents()).map((a) => a.label)).not.toContain(label);
    expect(bridgeCalls).toEqual([]);
  });

  it("gives the focus to the next card, else to the previous one, else to + Add agent", async () => {
    await agentsApi.remove(RESEARCH);
    await addLocal("Desk A");
    await addLocal("Desk B");
    await renderPage();
    const card = (label: string) => within(row(label)).getAllByRole("button")[0];
    const dialogGone = () => waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());

    await deleteThrough("Inbox Triage");
    await dialogGone();
    expect(document.activeElement).toBe(card("Desk A"));
    await deleteThrough("Desk B");
    await dialogGone();
    expect(document.activeElement).toBe(card("Desk A"));
    await deleteThrough("Desk A");
    await dialogGone();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "+ Add agent" }));
  });

  it("cannot delete a running agent", async () => {
    await renderPage();
    fireEvent.click(within(row("Research Assistant")).getAllByRole("button")[0]);
    expect(within(row("Research Assistant")).getByRole("menuitem", { name: "Delete" })).toBeDisabled();
  });
});
