// The slash commands the composer suggests and hands over. A text beginning with "/" never goes to the
// agent: the composer passes it to `runCommand` here.

export interface SlashCommand {
  name: string;
  args?: string;
  description: string;
}

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  { name: "/help", description: "Show all available commands" },
  { name: "/status", description: "Connection & model info" },
  { name: "/model", description: "Show active model" },
  { name: "/profile", args: "[name]", description: "Show or switch active profile" },
  { name: "/provider", description: "Show provider info" },
  { name: "/tools", description: "List available tools" },
  { name: "/clear", description: "Clear the chat window" },
];

/** Suggestions for a text that begins with "/" and holds no space yet; none otherwise. */
export function matchSlashCommands(text: string): SlashCommand[] {
  if (!text.startsWith("/") || text.includes(" ")) return [];
  const typed = text.toLowerCase();
  return SLASH_COMMANDS.filter((c) => c.name.startsWith(typed));
}

export type RunCommand = (text: string) => Promise<boolean>;

/**
 * The runner for one agent's chat. The commands' outputs (system notes) belong to the slash-command
 * module; until it is wired in here a command is taken and consumed without output.
 */
export function slashCommandRunner(agentId: string): RunCommand {
  void agentId;
  return async (text) => text.trim().startsWith("/");
}
