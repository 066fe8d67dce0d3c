import { ConnectionRegistry } from "../../lib/agents/connectionRegistry";
import { useModelStore } from "../../lib/agents/modelStore";
import { runDriverFor } from "../../lib/agents/runDriver";
import { useAgentRuntimeStore } from "../../lib/agents/runtimeStore";
import { getDaemonTools } from "../../lib/daemon/daemonHttp";
import { DAEMON_REQUEST_MS, withinBound } from "../../lib/daemon/requestBound";
import type { DaemonToolList } from "../../lib/daemon/records";
import { firstChars } from "../../lib/format/text";
import { readDaemonConfig } from "../../lib/settings/daemonConfig";

// The slash commands the composer suggests and runs. A text beginning with "/" never goes to the agent:
// it is answered here, in the front-end, with system notes in the agent's chat.

export interface SlashCommand {
  name: string;
  args?: string;
  /** What the suggestion list says of it. */
  description: string;
  /** What /help says of it. */
  help: string;
}

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  { name: "/help", description: "Show all available commands", help: "Show this message" },
  { name: "/status", description: "Connection & model info", help: "Connection & model info" },
  { name: "/model", description: "Show active model", help: "Show active model" },
  { name: "/profile", args: "[name]", description: "Show or switch active profile", help: "Show or switch profile" },
  { name: "/provider", description: "Show provider info", help: "Show provider info" },
  { name: "/tools", description: "List available tools", help: "List available tools (fetched from daemon)" },
  { name: "/clear", description: "Clear the chat window", help: "Clear the chat window" },
];

/** Suggestions for a text that begins with "/" and holds no space yet; none otherwise. */
export function matchSlashCommands(text: string): SlashCommand[] {
  if (!text.startsWith("/") || text.includes(" ")) return [];
  const typed = text.toLowerCase();
  return SLASH_COMMANDS.filter((c) => c.name.startsWith(typed));
}

const RULE = "─".repeat(40);
const HELP_COMMAND_WIDTH = 19;

export const HELP_TEXT = [
  "Commands",
  RULE,
  ...SLASH_COMMANDS.map((c) => (c.args ? `${c.name} ${c.args}` : c.name).padEnd(HELP_COMMAND_WIDTH) + c.help),
  RULE,
  "Type / to see command suggestions",
].join("\n");

const NO_MODEL = "—";
const NOT_SET = "(not set)";
const NOT_CONNECTED = "(not connected)";
const PROFILE_ADVICE =
  "Use the model selector dropdown in the chat bar to switch models.\n" +
  "Models are fetched from the gateway based on your subscription plan.";
const PROVIDER_FOOTER = "Models are resolved via the gateway based on your plan.";
const TOOLS_NOT_CONNECTED = "Not connected — start the agent before listing tools.";
const TOOLS_FETCHING = "Fetching tools…";
const TOOLS_FAILED_PREFIX = "Failed to fetch tools: ";
const TOOLS_FAILED_HINT = "Make sure the agent is running and connected.";

export type RunCommand = (text: string) => Promise<boolean>;

/** The model the next message asks for: the chat bar's choice, else the settings' model. */
function activeModel(): string {
  return useModelStore.getState().selectedModel || readDaemonConfig().model || NO_MODEL;
}

/** The agent's connection address, or none when the agent has no connection. */
function connectionUrl(agentId: string): string | null {
  return ConnectionRegistry.getConnection(agentId)?.getConn().url ?? null;
}

const labelled = (label: string, width: number, value: string) => `  ${label.padEnd(width)}${value}`;

function statusText(agentId: string): string {
  // An agent without a runtime has reported nothing yet: no state and no token counts.
  const runtime = useAgentRuntimeStore.getState().runtimes[agentId];
  const prompt = runtime?.tokenUsage?.promptTokens ?? 0;
  const contextWindow = runtime?.tokenUsage?.contextWindow ?? 0;
  return [
    "Status",
    labelled("Gateway:", 10, readDaemonConfig().gatewayUrl || NOT_SET),
    labelled("Server:", 10, connectionUrl(agentId) ?? NOT_CONNECTED),
    labelled("State:", 10, runtime?.status ?? "disconnected"),
    labelled("Model:", 10, activeModel()),
    labelled("Tokens:", 10, `${prompt.toLocaleString()} / ${contextWindow.toLocaleString()} (input ctx)`),
  ].join("\n");
}

function providerText(agentId: string): string {
  return [
    "Provider Info",
    labelled("Gateway URL", 13, readDaemonConfig().gatewayUrl || NOT_SET),
    labelled("Daemon URL", 13, connectionUrl(agentId) ?? NOT_CONNECTED),
    labelled("Active model", 13, activeModel()),
    "",
    PROVIDER_FOOTER,
  ].join("\n");
}

function toolListText(list: DaemonToolList): string {
  const available = list.tools.filter((t) => t.available === true);
  // A daemon that leaves out the total still gets a readable count.
  const total = typeof list.count === "number" ? list.count : list.tools.length;
  return [
    `Available Tools  (${available.length} / ${total} total)`,
    RULE,
    ...available.map((t) => `${String(t.name).padEnd(28)} ${firstChars(String(t.description ?? ""), 60)}`),
  ].join("\n");
}

async function listTools(agentId: string, note: (text: string) => void): Promise<void> {
  const connection = ConnectionRegistry.getConnection(agentId);
  if (!connection) {
    note(TOOLS_NOT_CONNECTED);
    return;
  }
  note(TOOLS_FETCHING);
  try {
    // An answer without a tool list throws while it is read and ends as a failure note like the others.
    const list = await withinBound(DAEMON_REQUEST_MS, (signal) => getDaemonTools(connection.getConn(), true, signal));
    note(toolListText(list));
  } catch (e) {
    note(`${TOOLS_FAILED_PREFIX}${String(e)}\n\n${TOOLS_FAILED_HINT}`);
  }
}

/**
 * The runner for one agent's chat. `runCommand` answers false for a text that is not a command and does
 * nothing then; every command, known or not, is answered with notes and gives true. It never throws.
 */
export function slashCommandRunner(agentId: string): RunCommand {
  return async function runCommand(text: string): Promise<boolean> {
    const trimmed = text.trim();
    if (!trimmed.startsWith("/")) return false;
    const [word, ...rest] = trimmed.split(/\s+/);
    const command = word.toLowerCase();
    const argument = rest.join(" ");
    const note = (content: string) => runDriverFor(agentId).addNote(content);

    switch (command) {
      case "/help":
        note(HELP_TEXT);
        break;
      case "/clear":
        runDriverFor(agentId).clear();
        break;
      case "/status":
        note(statusText(agentId));
        break;
      case "/model":
        note(`Model: ${activeModel()}`);
        break;
      case "/profile":
        note(argument ? PROFILE_ADVICE : `Active model: ${activeModel()}`);
        break;
      case "/provider":
        note(providerText(agentId));
        break;
      case "/tools":
        await listTools(agentId, note);
        break;
      default:
        note(`Unknown command: ${command}  (try /help)`);
    }
    return true;
  };
}
