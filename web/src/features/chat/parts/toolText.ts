// Texts of the thinking and tool-call headers.

const TOOL_LABELS: Readonly<Record<string, string>> = {
  read_file: "Read file",
  read_file_content: "Read file",
  write_file: "Write file",
  patch: "Patch file",
  search_files: "Search files",
  list_files: "List files",
  web_search: "Search web",
  web_extract: "Extract URL",
  todo: "Manage tasks",
  memory: "Memory",
  clarify: "Clarify",
  session_search: "Search history",
  get_current_time: "Get time",
  cronjob: "Schedule job",
  reflect: "Reflect",
  recall: "Recall",
  skill_create: "Create skill",
};

/** A known tool's label, else its name split at "_" with each piece capitalised. */
export function toolDisplayName(name: string): string {
  if (Object.hasOwn(TOOL_LABELS, name)) return TOOL_LABELS[name];
  return name
    .split("_")
    .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1))
    .join(" ");
}

/** "4.2s" below a minute, "2m 5s" from a minute on; nothing for an absent or negative duration. */
export function formatDuration(ms: number | undefined): string {
  if (ms === undefined || ms < 0) return "";
  const seconds = ms / 1000;
  if (seconds < 60) return `${seconds.toFixed(1)}s`;
  return `${Math.floor(seconds / 60)}m ${Math.floor(seconds % 60)}s`;
}

const SUMMARY_MAX = 30;

/** The header's short view of a call's arguments: the first text or number property, else the text itself. */
export function summariseArguments(args: string | undefined): string {
  if (!args) return "";
  let summary = args.trim();
  try {
    const parsed: unknown = JSON.parse(args);
    if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) {
      for (const value of Object.values(parsed)) {
        if (typeof value !== "string" && typeof value !== "number") continue;
        const text = String(value).trim();
        if (text) {
          summary = text;
          break;
        }
      }
    }
  } catch {
    // Not JSON: the whole text is the summary.
  }
  return summary.length > SUMMARY_MAX ? `${summary.slice(0, SUMMARY_MAX)}…` : summary;
}

/** Arguments re-written with a two-space indent, or unchanged when they are not JSON. */
export function prettyArguments(args: string): string {
  try {
    return JSON.stringify(JSON.parse(args), null, 2);
  } catch {
    return args;
  }
}

const RESULT_MAX = 800;

export function clipResult(result: string): string {
  return result.length > RESULT_MAX ? `${result.slice(0, RESULT_MAX)}…` : result;
}
