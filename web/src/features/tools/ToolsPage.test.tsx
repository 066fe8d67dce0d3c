import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DaemonToolInfo } from "../../lib/daemon/records";
import { MAIN_AGENT_NOT_RUNNING } from "../../lib/daemon/mainDaemon";
import { serveMainAgent } from "../../lib/daemon/mainDaemon.testkit";
import { ToolsPage } from "./ToolsPage";
import { NODE_DOWNLOAD_URL } from "./texts";

const BASE = "http://127.0.0.1:41000";
const TOKEN = "page-token";

const tool = (name: string, toolset: string, extra: Partial<DaemonToolInfo> = {}): DaemonToolInfo => ({
  name,
  description: `${name} does its job`,
  toolset,
  available: true,
  requires_env: [],
  ...extra,
});

const TOOLS = [
  tool("read_file", "file"),
  tool("write_file", "file", { available: false }),
  tool("terminal", "terminal", { description: "Run a shell command." }),
  tool("process", "terminal"),
  tool("github__create_issue", "gateway", { available: false, requires_env: ["GITHUB_TOKEN", "GITHUB_ORG"] }),
  tool("web_search", "web"),
];

type Reply = { status?: number; body?: unknown } | Error;
interface Held {
  promise: Promise<Reply>;
  release(reply: Reply): void;
}

/** A daemon behind a stubbed fetch: it keeps a tool list and a policy, and can be told to answer otherwise. */
function fakeDaemon() {
  const daemon = {
    tools: TOOLS,
    policy: "require_approval" as string,
    calls: [] as { method: string; path: string; headers: Record<string, string>; body?: string }[],
    /** One-off answers, in order, by "METHOD /path"; a held answer waits until released. */
    next: {} as Record<string, (Reply | Held)[]>,
    hold(key: string): Held {
      let release!: (reply: Reply) => void;
      const held = { promise: new Promise<Reply>((r) => (release = r)), release: (reply: Reply) => release(reply) };
      (daemon.next[key] ??= []).push(held);
      return held;
    },
    answer(key: string, reply: Reply) {
      (daemon.next[key] ??= []).push(reply);
    },
    count: (key: string) => daemon.calls.filter((c) => `${c.method} ${c.path}` === key).length,
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init?: RequestInit) => {
      const method = init?.method ?? "GET";
      const path = url.slice(BASE.length);
      const body = init?.body as string | undefined;
      daemon.calls.push({ method, path, headers: Object.fromEntries(new Headers(init?.headers).entries()), body });
      const key = `${method} ${path}`;
      const queued = daemon.next[key]?.shift();
      let reply: Reply;
      if (queued !== undefined) reply = "promise" in queued ? await queued.promise : queued;
      else if (key === "GET /tools") reply = { body: { tools: daemon.tools, count: daemon.tools.length } };
      else if (key === "GET /config/daemon") reply = { body: { shell_exec_policy: daemon.policy } };
      else if (key === "PATCH /config/daemon") {
        daemon.policy = JSON.parse(body!).shell_exec_policy;
        reply = { body: { shell_exec_policy: daemon.policy } };
      } else reply = { status: 404, body: { detail: "Not found" } };
      if (reply instanceof Error) throw reply;
      const text = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body ?? {});
      return new Response(text, { status: reply.status ?? 200 });
    }),
  );
  return daemon;
}

function installBridge(detectNode: () => Promise<unknown>) {
  const invoke = vi.fn(async (cmd: string) => (cmd === "detect_node" ? detectNode() : null));
  vi.stubGlobal("__ZUDODURE__", { invoke });
  return invoke;
}

let daemon: ReturnType<typeof fakeDaemon>;

beforeEach(() => {
  localStorage.clear();
  serveMainAgent({ url: `ws://127.0.0.1:41000/ws`, token: TOKEN });
  daemon = fakeDaemon();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function showPage() {
  const view = render(<ToolsPage />);
  await screen.findByTestId("tools-page");
  return view;
}

const group = (key: string) => screen.getByTestId(`tool-group-${key}`);
const header = (key: string) => within(group(key)).getAllByRole("button")[0];
const rowsOf = (key: string) =>
  within(group(key))
    .queryAllByRole("button")
    .slice(1)
    .map((b) => b.querySelector(".font-mono")!.textContent);
const expand = (key: string) => fireEvent.click(header(key));
const row = (name: string) => screen.getByTitle(name).closest("button")!;
const drawer = () => screen.getByTestId("tool-drawer");
const choice = (label: string) => within(drawer()).getByRole("button", { name: new RegExp(label) });
const groupKeys = () =>
  screen.queryAllByTestId(/^tool-group-/).map((el) => el.getAttribute("data-testid")!.slice("tool-group-".length));

describe("loading and the list", () => {
  it("shows the spinner until the list is in, then every group collapsed, services first", async () => {
    const held = daemon.hold("GET /tools");
    render(<ToolsPage />);
    expect(screen.getByTestId("tools-loading")).toHaveTextContent("Fetching tools…");
    expect(screen.getByTestId("tools-loading").textContent).toMatch(/^[⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏]Fetching tools…$/);
    held.release({ body: { tools: TOOLS, count: 6 } });
    await screen.findByTestId("tools-page");

    expect(screen.getByRole("heading", { name: "Tools" })).toBeInTheDocument();
    expect(screen.getByTestId("tools-count")).toHaveTextContent("6 registered");
    expect(groupKeys()).toEqual(["service:github", "file", "terminal", "web"]);
    for (const key of groupKeys()) {
      expect(header(key)).toHaveAttribute("aria-expanded", "false");
      expect(header(key)).toHaveTextContent("▶");
      expect(rowsOf(key)).toEqual([]);
    }
    const chips = within(screen.getByTestId("tool-filters")).getAllByRole("button");
    expect(chips.map((c) => c.textContent)).toEqual(["All", "Github ↗", "file", "terminal", "web"]);
    expect(chips[0]).toHaveAttribute("aria-pressed", "true");
    // The page reads the tools without the token and the policy with it.
    expect(daemon.calls.find((c) => c.path === "/tools")!.headers.authorization).toBeUndefined();
    expect(daemon.calls.find((c) => c.path === "/config/daemon")!.headers.authorization).toBe(`Bearer ${TOKEN}`);
  });

  it("group headers count their tools and how many are available, coloured by how many", async () => {
    daemon.tools = [...TOOLS, tool("github__list", "gateway")];
    await showPage();
    expect(header("service:github")).toHaveTextContent("Github");
    expect(within(header("service:github")).getByText("service")).toBeInTheDocument();
    expect(header("service:github")).toHaveTextContent("· 2 tools");
    expect(header("service:github")).toHaveTextContent("· Proxied through the gateway");
    expect(within(header("service:github")).getByText("1/2 available")).toHaveClass("text-warn");
    expect(within(header("file")).getByText("1/2 available")).toHaveClass("text-warn");
    expect(within(header("terminal")).getByText("2/2 available")).toHaveClass("text-success");
    expect(header("web")).toHaveTextContent("· 1 tool·");
    expect(header("web")).not.toHaveTextContent("service");
    daemon.tools = [tool("x", "file", { available: false })];
    fireEvent.click(screen.getByTitle("Refresh"));
    await screen.findByTestId("tools-page");
    expect(within(header("file")).getByText("0/1 available")).toHaveClass("text-danger");
    expect(group("file").style.borderLeftColor).toBe("rgb(var(--cat-teal))");
  });

  it("an expanded group lists its tools with their short names and availability", async () => {
    await showPage();
    expand("service:github");
    expect(header("service:github")).toHaveAttribute("aria-expanded", "true");
    expect(header("service:github")).toHaveTextContent("▼");
    expect(rowsOf("service:github")).toEqual(["create_issue"]);
    expect(row("github__create_issue")).toHaveTextContent("✗");
    expand("file");
    expect(rowsOf("file")).toEqual(["read_file", "write_file"]);
    expect(row("read_file")).toHaveTextContent("✓read_file does its job");
    expand("file");
    expect(rowsOf("file")).toEqual([]);
  });

  it("Refresh keeps the user's folds; a group first seen after it starts open; policy and Node are not asked again", async () => {
    const invoke = installBridge(async () => ({ npx_path: "/usr/bin/npx", version: "v20.1.0" }));
    await showPage();
    expand("file");
    daemon.tools = [...TOOLS, tool("todo", "todo")];
    fireEvent.click(screen.getByRole("button", { name: "↻ Refresh" }));
    expect(screen.getByTestId("tools-loading")).toBeInTheDocument();
    await screen.findByTestId("tools-page");
    expect(header("file")).toHaveAttribute("aria-expanded", "true");
    expect(header("web")).toHaveAttribute("aria-expanded", "false");
    expect(header("todo")).toHaveAttribute("aria-expanded", "true");
    expect(daemon.count("GET /tools")).toBe(2);
    expect(daemon.count("GET /config/daemon")).toBe(1);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("a first list that is empty leaves the folding for the first list with tools", async () => {
    daemon.tools = [];
    await showPage();
    expect(screen.getByText("No tools match your search.")).toBeInTheDocument();
    expect(screen.getByTestId("tools-count")).toHaveTextContent("0 registered");
    daemon.tools = TOOLS;
    fireEvent.click(screen.getByTitle("Refresh"));
    await screen.findByTestId("tools-page");
    expect(header("file")).toHaveAttribute("aria-expanded", "false");
  });

  it.each([
    ["a failure status", { status: 503, body: { detail: "busy" } }, "HTTP 503"],
    ["a daemon that is not running", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["an answer without a list", { body: { count: 3 } }, "The daemon's answer holds no tool list"],
  ])("%s gives the error screen; Retry loads again", async (_name, reply, message) => {
    daemon.answer("GET /tools", reply);
    render(<ToolsPage />);
    const error = await screen.findByTestId("tools-error");
    expect(error).toHaveTextContent("⚠ Could not connect to daemon");
    expect(within(error).getByText(message)).toHaveClass("font-mono");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByTestId("tools-page");
    expect(groupKeys()).toHaveLength(4);
  });

  it("with the local agent stopped asks nobody and says so; Retry after its start reaches its daemon", async () => {
    serveMainAgent(null);
    render(<ToolsPage />);
    const error = await screen.findByTestId("tools-error");
    expect(error).toHaveTextContent(MAIN_AGENT_NOT_RUNNING);
    expect(daemon.count("GET /tools")).toBe(0);
    serveMainAgent({ url: `ws://127.0.0.1:41000/ws`, token: TOKEN });
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByTestId("tools-page");
    expect(daemon.count("GET /tools")).toBe(1);
  });

  it("asks the daemon the agent's connection holds now, not the one it held before", async () => {
    serveMainAgent({ url: "ws://127.0.0.1:41999/ws", token: "old" });
    serveMainAgent({ url: `ws://127.0.0.1:41000/ws`, token: TOKEN });
    await showPage();
    const asked = vi.mocked(fetch).mock.calls.map(([url]) => String(url));
    expect(asked.length).toBeGreaterThan(0);
    expect(asked.every((url) => url.startsWith(`${BASE}/`))).toBe(true);
  });
});

describe("search and filters", () => {
  it("search matches names with their connector prefix and descriptions, and says how many are shown", async () => {
    await showPage();
    expect(screen.queryByTestId("tools-showing")).not.toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("Search tools…"), { target: { value: "GitHub" } });
    expect(groupKeys()).toEqual(["service:github"]);
    expect(screen.getByTestId("tools-showing")).toHaveTextContent("Showing 1 of 6 tools");
    fireEvent.change(screen.getByPlaceholderText("Search tools…"), { target: { value: "shell" } });
    expect(groupKeys()).toEqual(["terminal"]);
    expect(header("terminal")).toHaveTextContent("· 1 tool·");
    fireEvent.change(screen.getByPlaceholderText("Search tools…"), { target: { value: "nothing like it" } });
    expect(screen.getByText("No tools match your search.")).toBeInTheDocument();
    expect(screen.getByTestId("tools-showing")).toHaveTextContent("Showing 0 of 6 tools");
    // The chips still list every group.
    expect(within(screen.getByTestId("tool-filters")).getAllByRole("button")).toHaveLength(5);
  });

  it("chips add and remove their group; All empties the filter; an active chip takes its group's colour", async () => {
    await showPage();
    const chip = (name: string) => within(screen.getByTestId("tool-filters")).getByRole("button", { name });
    fireEvent.click(chip("file"));
    fireEvent.click(chip("Github ↗"));
    expect(groupKeys()).toEqual(["service:github", "file"]);
    expect(chip("file")).toHaveAttribute("aria-pressed", "true");
    expect(chip("file").style.color).toBe("rgb(var(--cat-teal))");
    expect(chip("Github ↗").style.color).toBe("rgb(var(--cat-cyan))");
    expect(chip("All")).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByTestId("tools-showing")).toHaveTextContent("Showing 3 of 6 tools");
    fireEvent.click(chip("terminal"));
    expect(chip("terminal").style.color).toBe("rgb(var(--fg))");
    fireEvent.click(chip("file"));
    expect(groupKeys()).toEqual(["service:github", "terminal"]);
    fireEvent.click(chip("All"));
    expect(groupKeys()).toHaveLength(4);
    expect(screen.queryByTestId("tools-showing")).not.toBeInTheDocument();
  });

  it("a filtered group that vanishes on reload stays in the filter without a chip until All", async () => {
    await showPage();
    fireEvent.click(within(screen.getByTestId("tool-filters")).getByRole("button", { name: "web" }));
    daemon.tools = TOOLS.filter((t) => t.toolset !== "web");
    fireEvent.click(screen.getByTitle("Refresh"));
    await screen.findByTestId("tools-page");
    expect(within(screen.getByTestId("tool-filters")).queryByRole("button", { name: "web" })).not.toBeInTheDocument();
    expect(screen.getByText("No tools match your search.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "All" }));
    expect(groupKeys()).toEqual(["service:github", "file", "terminal"]);
  });
});

describe("the detail drawer", () => {
  it("shows the selected tool; the same row, Close or the layer put it away", async () => {
    await showPage();
    expand("service:github");
    fireEvent.click(row("github__create_issue"));
    const d = drawer();
    expect(within(d).getByRole("heading", { name: "github__create_issue" }).style.color).toBe("rgb(var(--fg-muted))");
    expect(d).toHaveTextContent("gateway");
    expect(d).toHaveTextContent("✗ Unavailable");
    expect(d).toHaveTextContent("github__create_issue does its job");
    expect(within(d).getByText("Required env vars")).toBeInTheDocument();
    expect(within(d).getByText("GITHUB_TOKEN")).toHaveClass("text-cat-orange");
    expect(within(d).getByText("GITHUB_ORG")).toBeInTheDocument();
    expect(within(d).queryByText("Execution Policy")).not.toBeInTheDocument();
    expect(row("github__create_issue")).toHaveAttribute("aria-pressed", "true");

    fireEvent.click(row("github__create_issue"));
    expect(screen.queryByTestId("tool-drawer")).not.toBeInTheDocument();

    expand("file");
    fireEvent.click(row("read_file"));
    expect(drawer()).toHaveTextContent("✓ Available");
    expect(within(drawer()).queryByText("Required env vars")).not.toBeInTheDocument();
    fireEvent.click(within(drawer()).getByRole("button", { name: "Close" }));
    expect(screen.queryByTestId("tool-drawer")).not.toBeInTheDocument();

    fireEvent.click(row("write_file"));
    fireEvent.click(screen.getByTestId("drawer-layer"));
    expect(screen.queryByTestId("tool-drawer")).not.toBeInTheDocument();
  });

  it("a reload keeps the selection with the record taken before it", async () => {
    await showPage();
    expand("file");
    fireEvent.click(row("read_file"));
    daemon.tools = TOOLS.map((t) => (t.name === "read_file" ? { ...t, description: "Changed since" } : t));
    fireEvent.click(screen.getByTitle("Refresh"));
    await screen.findByTestId("tools-page");
    expect(drawer()).toHaveTextContent("read_file does its job");
    expect(row("read_file")).toHaveAttribute("aria-pressed", "true");
  });
});

describe("the shell execution policy", () => {
  async function openTerminal() {
    await showPage();
    expand("terminal");
    fireEvent.click(row("terminal"));
    return drawer();
  }

  it("require_approval: a warn badge on the shell rows and the choice marked in the drawer", async () => {
    const d = await openTerminal();
    const badges = within(group("terminal")).getAllByTestId("policy-badge");
    expect(badges.map((b) => b.textContent)).toEqual(["require_approval", "require_approval"]);
    expect(badges[0].style.color).toBe("rgb(var(--warn))");
    expect(within(d).getByText("Execution Policy")).toBeInTheDocument();
    const choices = within(d)
      .getAllByRole("button", { pressed: false })
      .concat(within(d).getAllByRole("button", { pressed: true }));
    expect(choices.map((c) => c.textContent)).toEqual(
      expect.arrayContaining([
        "DenyAlways refuse shell commands (safe default)",
        "AllowExecute without prompting (trusted local use)",
        "● Require ApprovalAsk for user approval before each command",
      ]),
    );
    expect(choice("Require Approval")).toHaveAttribute("aria-pressed", "true");
    expect(choice("Require Approval").style.borderColor).toBe("rgb(var(--warn))");
  });

  it("a refused change logs it and keeps the previous choice; an accepted one is shown and sent with the token", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await openTerminal();
    daemon.answer("PATCH /config/daemon", { status: 500, body: { detail: "no" } });
    fireEvent.click(choice("Deny"));
    await waitFor(() => expect(logged).toHaveBeenCalled());
    expect(logged.mock.calls[0][0]).toBe("Failed to update shell_exec_policy:");
    expect(String(logged.mock.calls[0][1])).toContain("HTTP 500");
    await waitFor(() => expect(choice("Deny")).toBeEnabled());
    expect(choice("Require Approval")).toHaveAttribute("aria-pressed", "true");
    expect(choice("Deny")).toHaveAttribute("aria-pressed", "false");

    const held = daemon.hold("PATCH /config/daemon");
    fireEvent.click(choice("Allow"));
    await waitFor(() => expect(screen.getByText("Updating…")).toBeInTheDocument());
    for (const label of ["Deny", "Allow", "Require Approval"]) expect(choice(label)).toBeDisabled();
    held.release({ body: {} });
    await waitFor(() => expect(choice("Allow")).toHaveAttribute("aria-pressed", "true"));
    expect(screen.queryByText("Updating…")).not.toBeInTheDocument();
    expect(within(group("terminal")).getAllByTestId("policy-badge")[0]).toHaveTextContent("allow");
    const patch = daemon.calls.filter((c) => c.method === "PATCH").at(-1)!;
    expect(patch.body).toBe('{"shell_exec_policy":"allow"}');
    expect(patch.headers).toMatchObject({ authorization: `Bearer ${TOKEN}`, "content-type": "application/json" });

    fireEvent.click(choice("Allow"));
    expect(daemon.count("PATCH /config/daemon")).toBe(2);
  });

  it("a value the page does not know marks nothing and badges no row", async () => {
    daemon.policy = "sometimes";
    const d = await openTerminal();
    await waitFor(() => expect(within(d).getAllByRole("button", { pressed: false })).toHaveLength(3));
    expect(within(group("terminal")).queryByTestId("policy-badge")).not.toBeInTheDocument();
  });

  it.each([
    ["a failure status", { status: 500 }],
    ["no connection", new TypeError("Failed to fetch")],
    ["an answer that is not JSON", { body: "<html>" }],
    ["an answer without a policy", { body: { shell_exec_policy: "" } }],
  ])("a policy that cannot be read (%s) says so and can be read again", async (_name, reply) => {
    daemon.answer("GET /config/daemon", reply);
    const d = await openTerminal();
    await waitFor(() => expect(d).toHaveTextContent("⚠ Could not read the policy from the daemon"));
    expect(d).not.toHaveTextContent("Loading…");
    expect(within(group("terminal")).queryByTestId("policy-badge")).not.toBeInTheDocument();
    const held = daemon.hold("GET /config/daemon");
    fireEvent.click(within(d).getByRole("button", { name: "Retry" }));
    expect(d).toHaveTextContent("Loading…");
    held.release({ body: { shell_exec_policy: "deny" } });
    await waitFor(() => expect(choice("Deny")).toHaveAttribute("aria-pressed", "true"));
    expect(daemon.count("GET /tools")).toBe(1);
  });
});

describe("the Node.js banner", () => {
  it.each([
    ["no runtime found (null)", () => installBridge(async () => null), true],
    ["a runtime", () => installBridge(async () => ({ npx_path: "/usr/bin/npx", version: "v20.1.0" })), false],
    [
      "a runtime whose version is unknown",
      () => installBridge(async () => ({ npx_path: "/opt/npx", version: null })),
      false,
    ],
    ["a failed command (no answer)", () => installBridge(() => Promise.reject("boom")), false],
    ["a plain browser (no answer)", () => undefined, false],
  ])("%s", async (_name, arrange, shown) => {
    const invoke = arrange();
    await showPage();
    await act(async () => {});
    if (invoke) expect(invoke).toHaveBeenCalledWith("detect_node", undefined);
    expect(screen.queryByText("Node.js not detected — browser tools are disabled") !== null).toBe(shown);
  });

  it("its button opens the download page through the desktop side", async () => {
    const invoke = installBridge(async () => null);
    await showPage();
    fireEvent.click(await screen.findByRole("button", { name: "Install Node.js ↗" }));
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("open_external", { url: NODE_DOWNLOAD_URL }));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "The agent's browser tools (navigate, click, type, screenshot) run via the Playwright server, which needs Node.js. Install Node, then restart the app to enable them.",
    );
  });
});

describe("answers that arrive after the user moved on", () => {
  it("a list asked for on an earlier visit never replaces the one shown now", async () => {
    const late = daemon.hold("GET /tools");
    const first = render(<ToolsPage />);
    first.unmount();
    await showPage();
    expect(groupKeys()).toHaveLength(4);
    await act(async () => late.release({ body: { tools: [tool("stale", "stale")], count: 1 } }));
    expect(groupKeys()).toHaveLength(4);
    expect(screen.queryByText("stale")).not.toBeInTheDocument();
  });

  it("a policy and a Node answer of an earlier visit are dropped too", async () => {
    let answerNode!: (v: unknown) => void;
    let calls = 0;
    installBridge(() =>
      ++calls === 1 ? new Promise((r) => (answerNode = r)) : Promise.resolve({ npx_path: "/x", version: "v1" }),
    );
    const latePolicy = daemon.hold("GET /config/daemon");
    const first = render(<ToolsPage />);
    first.unmount();
    daemon.policy = "deny";
    await showPage();
    expand("terminal");
    fireEvent.click(row("terminal"));
    await waitFor(() => expect(choice("Deny")).toHaveAttribute("aria-pressed", "true"));
    await act(async () => {
      latePolicy.release({ body: { shell_exec_policy: "allow" } });
      answerNode(null);
    });
    expect(choice("Deny")).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});
