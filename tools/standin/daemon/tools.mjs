// The stand-in daemon's tool list: what a real daemon with its usual toolsets, the browser server, two
// connected connectors and one that lacks its token would report. It runs none of them.
import { fail } from "../shared/http.mjs";

const tool = (name, toolset, description, extra = {}) => ({
  name,
  description,
  toolset,
  available: true,
  requires_env: [],
  ...extra,
});

const SEED = [
  tool("read_file", "file", "Read a text file from the workspace, optionally a range of lines."),
  tool("write_file", "file", "Create or overwrite a file in the workspace."),
  tool("patch", "file", "Apply a find-and-replace edit to a file."),
  tool("search_files", "file", "Search file names and contents with a pattern."),
  tool("list_directory", "file", "List the entries of a directory."),
  tool("web_search", "web", "Search the web and return the top results with snippets."),
  tool("web_extract", "web", "Fetch a page and extract its readable text as Markdown."),
  tool("web_crawl", "web", "Crawl a site from a start page and summarise what it finds.", {
    available: false,
    requires_env: ["FIRECRAWL_API_KEY"],
  }),
  tool("memory", "memory", "Save, update or remove a durable note about the user or the environment."),
  tool("session_search", "memory", "Search earlier conversations for a topic."),
  tool("todo", "todo", "Keep a task list for the current job: add, check off, reorder."),
  tool("cronjob_create", "cron", "Schedule a prompt to run at a time or on a recurring schedule."),
  tool("cronjob_list", "cron", "List the scheduled jobs with their next run."),
  tool("cronjob_remove", "cron", "Remove a scheduled job."),
  tool("learning_note", "learning", "Record a lesson learned, with a category and an importance."),
  tool("reflect", "learning", "Review a finished job and note what to do differently."),
  tool("clarify", "clarify", "Ask the user a multiple-choice question and wait for the answer."),
  tool("get_current_time", "utility", "Tell the current date, time and time zone."),
  tool("calculator", "utility", "Evaluate an arithmetic expression exactly."),
  tool("mcp_list_resources", "mcp", "List the resources that the connected MCP servers offer."),
  tool("mcp_read_resource", "mcp", "Read one resource of a connected MCP server."),
  tool("skills_list", "skills", "List the skills installed in the workspace."),
  tool("skill_view", "skills", "Load a skill's instructions into the conversation."),
  tool("skill_create", "skills", "Save a procedure that worked as a reusable skill."),
  tool("screenshot", "desktop", "Capture the screen or one window."),
  tool("mouse_click", "desktop", "Move the pointer to a point and click."),
  tool("keyboard_type", "desktop", "Type text or press a key combination."),
  tool("launch_app", "desktop", "Start an application by name."),
  tool("terminal", "terminal", "Run a shell command in the workspace and return its output."),
  tool("process", "terminal", "Start, poll or stop a long-running background command."),
  tool("browser_navigate", "browser", "Open an address in the automated browser."),
  tool("browser_click", "browser", "Click an element of the current page."),
  tool("browser_type", "browser", "Type into a field of the current page."),
  tool("browser_snapshot", "browser", "Read the current page's accessibility tree."),
  tool("browser_screenshot", "browser", "Capture the current page as an image."),
  tool("github__list_issues", "gateway", "List the issues of a repository.", {
    available: false,
    requires_env: ["GITHUB_TOKEN"],
  }),
  tool("github__create_issue", "gateway", "Open an issue in a repository.", {
    available: false,
    requires_env: ["GITHUB_TOKEN"],
  }),
  tool("slack__post_message", "gateway", "Post a message to a Slack channel."),
  tool("slack__list_channels", "gateway", "List the Slack channels the workspace can see."),
  tool("notion__search", "gateway", "Search the pages of the connected Notion workspace."),
  tool("gateway_status", "gateway", "Report which connector services the gateway offers."),
];

export function seedTools() {
  return SEED.map((t) => ({ ...t, requires_env: [...t.requires_env] }));
}

// A test may replace the list; it is bounded like anything else the control path accepts.
const MAX_TOOLS = 1000;
const isText = (v) => typeof v === "string";

/** A tool list for the control path: every entry must carry the five fields with their types. */
export function readToolList(body) {
  const { tools } = body;
  if (!Array.isArray(tools) || tools.length > MAX_TOOLS)
    fail(422, `tools must be a list of at most ${MAX_TOOLS} tools`);
  return tools.map((t, i) => {
    const ok =
      t !== null &&
      typeof t === "object" &&
      isText(t.name) &&
      t.name !== "" &&
      isText(t.description) &&
      isText(t.toolset) &&
      typeof t.available === "boolean" &&
      Array.isArray(t.requires_env) &&
      t.requires_env.every(isText);
    if (!ok) fail(422, `tools[${i}] needs name, description, toolset, available and requires_env`);
    return {
      name: t.name,
      description: t.description,
      toolset: t.toolset,
      available: t.available,
      requires_env: [...t.requires_env],
    };
  });
}
