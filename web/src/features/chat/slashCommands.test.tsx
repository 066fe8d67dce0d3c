import { act, fireEvent, getDefaultNormalizer, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentConnection } from "../../lib/agents/connection";
import { useModelStore } from "../../lib/agents/modelStore";
import { chatSeed } from "../../lib/agents/runtime.testkit";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { BUILTIN_GATEWAY_URL } from "../../lib/gateway/origins";
import { DAEMON_CONFIG_DEFAULTS, updateDaemonConfig } from "../../lib/settings/daemonConfig";
import { Composer } from "./composer/Composer";
import { MessageList } from "./MessageList";
import { HELP_TEXT, SLASH_COMMANDS, matchSlashCommands, slashCommandRunner } from "./slashCommands";
import { AGENT, fakeConnection, registerConnection, renderInScope, resetChatStores, setRuntime } from "./chat.testkit";

const RULE = "─".repeat(40);
const ADVICE =
  "Use the model selector dropdown in the chat bar to switch models.\n" +
  "Models are fetched from the gateway based on your subscription plan.";
const VERBATIM = { normalizer: getDefaultNormalizer({ trim: false, collapseWhitespace: false }) };
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  resetChatStores();
  localStorage.clear();
  useModelStore.setState({ models: [], selectedModel: null, loading: false });
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => vi.unstubAllGlobals());

const run = (text: string, agentId = AGENT) => slashCommandRunner(agentId)(text);
const notes = (agentId = AGENT) =>
  (useAgentRuntimeStore.getState().runtimes[agentId]?.messages ?? []).map((m) => {
    expect(m.role).toBe("system");
    return m.parts.map((p) => (p.type === "text" ? p.content : "")).join("");
  });

function connectionAt(url: string, token: string, kind: "local" | "remote" = "local"): AgentConnection {
  const conn = fakeConnection(kind);
  conn.getConn.mockReturnValue({ url, token });
  registerConnection(conn);
  return conn;
}

function answer(body: string, status = 200): Response {
  return new Response(body, { status, headers: { "Content-Type": "application/json" } });
}

describe("the command list and help text", () => {
  it("lists the commands in the order the composer suggests them", () => {
    expect(SLASH_COMMANDS.map((c) => [c.name, c.args ?? "", c.description])).toEqual([
      ["/help", "", "Show all available commands"],
      ["/status", "", "Connection & model info"],
      ["/model", "", "Show active model"],
      ["/profile", "[name]", "Show or switch active profile"],
      ["/provider", "", "Show provider info"],
      ["/tools", "", "List available tools"],
      ["/clear", "", "Clear the chat window"],
    ]);
    expect(matchSlashCommands("/P").map((c) => c.name)).toEqual(["/profile", "/provider"]);
  });

  it("pads each help line's command to 19 characters between two rules", () => {
    expect(HELP_TEXT.split("\n")).toEqual([
      "Commands",
      RULE,
      "/help              Show this message",
      "/status            Connection & model info",
      "/model             Show active model",
      "/profile [name]    Show or switch profile",
      "/provider          Show provider info",
      "/tools             List available tools (fetched from daemon)",
      "/clear             Clear the chat window",
      RULE,
      "Type / to see command suggestions",
    ]);
  });
});

describe("runCommand", () => {
  it.each(["hello", "  hello /help", "", "   "])("does nothing with %j and answers false", async (text) => {
    expect(await run(text)).toBe(false);
    expect(notes()).toEqual([]);
  });

  it.each([
    ["/help", HELP_TEXT],
    ["  /HELP  ", HELP_TEXT],
    ["/model", "Model: picked-model"],
    ["/Model further words", "Model: picked-model"],
    ["/profile", "Active model: picked-model"],
    ["/profile work", ADVICE],
    ["/profile   two\twords", ADVICE],
    ["/", "Unknown command: /  (try /help)"],
    ["/Deploy now please", "Unknown command: /deploy  (try /help)"],
    ["//help", "Unknown command: //help  (try /help)"],
  ])("%j adds one note", async (text, expected) => {
    useModelStore.setState({ selectedModel: "picked-model" });
    expect(await run(text)).toBe(true);
    expect(notes()).toEqual([expected]);
  });

  it.each([
    ["the chat bar's selection", "picked", "settings-model", "picked"],
    ["the settings' model without a selection", null, "settings-model", "settings-model"],
    ["a dash with neither", null, "", "—"],
  ])("takes as active model %s", async (_case, selected, settingsModel, shown) => {
    useModelStore.setState({ selectedModel: selected });
    updateDaemonConfig({ model: settingsModel });
    await run("/model");
    await run("/profile");
    expect(notes()).toEqual([`Model: ${shown}`, `Active model: ${shown}`]);
  });

  it("selects nothing for /profile with a name", async () => {
    useModelStore.setState({ selectedModel: "picked" });
    await run("/profile other-model");
    expect(useModelStore.getState().selectedModel).toBe("picked");
  });

  it("/status of a connected agent: gateway, server, state, model and grouped token counts", async () => {
    connectionAt("ws://127.0.0.1:9001/ws", "tok");
    updateDaemonConfig({ gatewayUrl: "https://gw.example", model: "m-1" });
    setRuntime({
      status: "connected",
      tokenUsage: { promptTokens: 12345, completionTokens: 1, totalTokens: 12346, contextWindow: 200000 },
    });
    await run("/status");
    expect(notes()).toEqual([
      [
        "Status",
        "  Gateway:  https://gw.example",
        "  Server:   ws://127.0.0.1:9001/ws",
        "  State:    connected",
        "  Model:    m-1",
        `  Tokens:   ${(12345).toLocaleString()} / ${(200000).toLocaleString()} (input ctx)`,
      ].join("\n"),
    ]);
  });

  it("/status of an agent with no runtime and no connection", async () => {
    updateDaemonConfig({ gatewayUrl: "" });
    await run("/status");
    expect(notes()).toEqual([
      [
        "Status",
        "  Gateway:  (not set)",
        "  Server:   (not connected)",
        "  State:    disconnected",
        `  Model:    ${DAEMON_CONFIG_DEFAULTS.model}`,
        "  Tokens:   0 / 0 (input ctx)",
      ].join("\n"),
    ]);
  });

  it.each([
    ["with a connection", "wss://chat.example/agents/a1", BUILTIN_GATEWAY_URL, "wss://chat.example/agents/a1"],
    ["without one", null, "", "(not connected)"],
  ])("/provider %s", async (_case, url, gatewayUrl, daemonShown) => {
    if (url) connectionAt(url, "tok", "remote");
    updateDaemonConfig({ gatewayUrl });
    useModelStore.setState({ selectedModel: "picked" });
    await run("/provider");
    expect(notes()).toEqual([
      [
        "Provider Info",
        `  Gateway URL  ${gatewayUrl || "(not set)"}`,
        `  Daemon URL   ${daemonShown}`,
        "  Active model picked",
        "",
        "Models are resolved via the gateway based on your plan.",
      ].join("\n"),
    ]);
  });

  it("/clear removes every message of the agent, earlier notes included, and adds none", async () => {
    chatSeed.addUserMessage(AGENT, "u1", "hello");
    chatSeed.addAgentMessage(AGENT, "a1", "run-1");
    await run("/help");
    chatSeed.addUserMessage("agent-2", "u2", "other chat");
    expect(await run("/CLEAR")).toBe(true);
    expect(useAgentRuntimeStore.getState().runtimes[AGENT].messages).toEqual([]);
    expect(useAgentRuntimeStore.getState().runtimes["agent-2"].messages).toHaveLength(1);
  });

  it("gives notes ids that count up across agents", async () => {
    await run("/model");
    await run("/model", "agent-2");
    await run("/model");
    const ids = [AGENT, "agent-2"].flatMap((a) =>
      useAgentRuntimeStore.getState().runtimes[a].messages.map((m) => m.id),
    );
    const counters = ids.map((id) => {
      const match = /^sys-(\d+)-(\d+)$/.exec(id);
      expect(match).not.toBeNull();
      expect(Math.abs(Number(match![2]) - Date.now())).toBeLessThan(60_000);
      return Number(match![1]);
    });
    // Agent one's two notes, then agent two's note in between.
    expect(counters[1]).toBe(counters[0] + 2);
    expect(counters[2]).toBe(counters[0] + 1);
  });
});

describe("/tools", () => {
  it("without a connection adds one note and asks nothing", async () => {
    expect(await run("/tools")).toBe(true);
    expect(notes()).toEqual(["Not connected — start the agent before listing tools."]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("lists the available tools with the bearer token, after an immediate progress note", async () => {
    connectionAt("ws://127.0.0.1:8765/ws", "secret-token");
    let respond!: (r: Response) => void;
    fetchMock.mockReturnValue(new Promise<Response>((resolve) => (respond = resolve)));
    const longName = "a_tool_with_a_thirty_char_nam";
    const longDescription = "x".repeat(59) + "🙂" + "tail";
    const pending = run("/tools");
    expect(notes()).toEqual(["Fetching tools…"]);
    respond(
      answer(
        JSON.stringify({
          count: 5,
          tools: [
            { name: "read_file", description: "Read a file", toolset: "file", available: true, requires_env: [] },
            { name: "web_search", description: "Search", toolset: "web", available: false, requires_env: ["KEY"] },
            { name: `${longName}e`, description: longDescription, toolset: "x", available: true, requires_env: [] },
            { name: "shell", description: "", toolset: "terminal", available: true, requires_env: [] },
          ],
        }),
      ),
    );
    expect(await pending).toBe(true);
    expect(fetchMock).toHaveBeenCalledWith("http://127.0.0.1:8765/tools", {
      headers: { Authorization: "Bearer secret-token" },
      signal: expect.any(AbortSignal),
    });
    expect(notes()).toEqual([
      "Fetching tools…",
      [
        "Available Tools  (3 / 5 total)",
        RULE,
        `read_file${" ".repeat(19)} Read a file`,
        `${longName}e ${"x".repeat(59)}🙂`,
        `shell${" ".repeat(23)} `,
      ].join("\n"),
    ]);
  });

  it("asks a remote agent's chat address directly", async () => {
    connectionAt("https://chat.example/v1/agents/a1", "gw-jwt", "remote");
    fetchMock.mockResolvedValue(answer(JSON.stringify({ count: 0, tools: [] })));
    await run("/tools");
    expect(fetchMock).toHaveBeenCalledWith("https://chat.example/v1/agents/a1/tools", {
      headers: { Authorization: "Bearer gw-jwt" },
      signal: expect.any(AbortSignal),
    });
    expect(notes()).toEqual(["Fetching tools…", `Available Tools  (0 / 0 total)\n${RULE}`]);
  });

  it("counts the listed tools when the answer leaves out the total", async () => {
    connectionAt("ws://127.0.0.1:8765/ws", "t");
    fetchMock.mockResolvedValue(answer(JSON.stringify({ tools: [{ name: "a", available: true }] })));
    await run("/tools");
    expect(notes()[1]).toBe(`Available Tools  (1 / 1 total)\n${RULE}\n${"a".padEnd(28)} `);
  });

  it.each([
    ["a failure status", () => Promise.resolve(answer("{}", 500)), /^Error: HTTP 500$/],
    ["no answer", () => Promise.reject(new TypeError("Failed to fetch")), /^TypeError: Failed to fetch$/],
    ["an answer that is not JSON", () => Promise.resolve(answer("<html>")), /^SyntaxError: /],
    [
      "JSON without a tool list",
      () => Promise.resolve(answer("null")),
      /^Error: The daemon's answer holds no tool list$/,
    ],
  ])("reports %s and keeps the progress note", async (_case, reply, errorText) => {
    connectionAt("ws://127.0.0.1:8765/ws", "t");
    fetchMock.mockImplementation(reply);
    await expect(run("/tools")).resolves.toBe(true);
    const [progress, failure] = notes();
    expect(progress).toBe("Fetching tools…");
    const match = /^Failed to fetch tools: (.*)\n\nMake sure the agent is running and connected\.$/s.exec(failure);
    expect(match).not.toBeNull();
    expect(match![1]).toMatch(errorText);
    expect(notes()).toHaveLength(2);
  });
});

describe("the composer runs commands through the real runner", () => {
  const area = () => screen.getByRole("textbox") as HTMLTextAreaElement;

  function renderChat() {
    const conn = fakeConnection();
    registerConnection(conn);
    setRuntime({ status: "connected" });
    renderInScope(
      <>
        <MessageList />
        <Composer />
      </>,
    );
    return conn;
  }

  it("shows a command's note in the chat on Enter and clears it with /clear via Send", async () => {
    useModelStore.setState({ selectedModel: "picked-model" });
    const conn = renderChat();
    fireEvent.change(area(), { target: { value: "/model" } });
    fireEvent.keyDown(area(), { key: "Enter" });
    expect(await screen.findByText("Model: picked-model")).toBeInTheDocument();
    expect(area().value).toBe("");
    expect(conn.sendMessage).not.toHaveBeenCalled();

    fireEvent.change(area(), { target: { value: "/clear" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(screen.queryByText("Model: picked-model")).not.toBeInTheDocument());
    expect(useAgentRuntimeStore.getState().runtimes[AGENT].messages).toEqual([]);
  });

  it("shows the tool list once the daemon answers", async () => {
    renderChat();
    fetchMock.mockResolvedValue(
      answer(JSON.stringify({ count: 1, tools: [{ name: "read_file", description: "Read a file", available: true }] })),
    );
    fireEvent.change(area(), { target: { value: "/tools" } });
    await act(async () => {
      fireEvent.keyDown(area(), { key: "Enter" });
    });
    await waitFor(() => expect(notes()).toHaveLength(2));
    expect(screen.getByText("Fetching tools…")).toBeInTheDocument();
    // The note keeps its alignment: no white space is collapsed on the way to the screen.
    const list = `Available Tools  (1 / 1 total)\n${RULE}\n${"read_file".padEnd(28)} Read a file`;
    expect(screen.getByText(list, VERBATIM)).toBeInTheDocument();
  });
});
