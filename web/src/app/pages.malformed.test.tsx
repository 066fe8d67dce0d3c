// Every answer a page reads, malformed in each way the gateway or a daemon could send it: each page then
// shows its data, its empty state or its error line, and never its error screen. The gateway and the
// daemon are faked in the process (one `fetch`): every endpoint answers good data, except the one under
// test.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AREA_FAILED_SUFFIX, ErrorBoundary } from "../components/ErrorBoundary";
import { ChatPanel } from "../features/chat/ChatPanel";
import type { PageId } from "../features/nav/navItems";
import { resetChatStores, setRuntime } from "../features/chat/chat.testkit";
import { useModelStore } from "../lib/agents/modelStore";
import { usePanelStore } from "../lib/agents/panelStore";
import { useAgentsStore } from "../lib/agents/agentsStore";
import { DAEMON_CONFIG_DEFAULTS, writeDaemonConfig } from "../lib/settings/daemonConfig";
import { serveMainAgent } from "../lib/daemon/mainDaemon.testkit";
import { storeSessionToken } from "../lib/settings/sessionToken";
import { PageView } from "./pages";

vi.mock("../lib/telemetry/telemetry", async (original) => ({
  ...(await original<typeof import("../lib/telemetry/telemetry")>()),
  track: vi.fn(),
}));

const GATEWAY = "http://gateway.test";
const MCP_GATEWAY = "http://connectors.test";
const DAEMON = "http://127.0.0.1:8765";
const CHANNEL = "ch-1";
const CONVERSATION = "conv-1";
const SESSION = "ses-1";
const WHEN = "2025-03-05T09:00:00Z";

const role = {
  id: "role-1",
  name: "reviewer",
  display_name: "Code Reviewer",
  description: "Reviews code",
  type: "role",
  tags: ["engineering"],
  rating: 4,
  install_count: 3,
  version: "1.0.0",
};

/** A good answer for every endpoint a page reads, by path. */
const GOOD: Record<string, unknown> = {
  "/v1/agents": [{ id: "agt-1", type: "local", label: "Laptop agent", running: false, task_count: 1, role_name: null }],
  "/v1/catalog/roles": { items: [role] },
  "/v1/channels": [{ id: CHANNEL, type: "zideve" }],
  [`/v1/channels/${CHANNEL}/conversations`]: [
    {
      id: CONVERSATION,
      kind: "group",
      title: "Team room",
      participants: [{ participant_type: "agent", participant_id: "agt-1", agent_session_id: null }],
      last_message_at: WHEN,
      created_at: WHEN,
    },
  ],
  [`/v1/channels/${CHANNEL}/conversations/${CONVERSATION}/messages`]: [
    {
      id: "msg-1",
      conversation_id: CONVERSATION,
      sender_type: "agent",
      sender_id: "agt-1",
      direction: "out",
      body: "Hello from the agent",
      payload: {},
      status: "sent",
      created_at: WHEN,
    },
  ],
  "/v1/memory/sessions": {
    sessions: [
      {
        session_id: SESSION,
        message_count: 2,
        updated_at: WHEN,
        last_user_msg: "Calendar question",
        match_snippet: null,
      },
    ],
  },
  [`/v1/memory/sessions/${SESSION}/messages`]: {
    items: [
      {
        message_id: "m1",
        run_id: "run-1",
        role: "user",
        content: "The stored question",
        token_count: 5,
        created_at: WHEN,
      },
    ],
  },
  "/v1/memory/soul": { content: "You are a careful assistant." },
  "/v1/memory/agent-notes": { notes: [{ content: "Prefers short answers", created_at: WHEN }] },
  "/v1/memory/learning-notes": {
    notes: [
      {
        note_id: "n1",
        category: "fact",
        importance: 3,
        tags: ["calendar"],
        content: "Meetings on Mondays",
        created_at: WHEN,
      },
    ],
  },
  "/v1/files": {
    files: [
      {
        file_id: "0b7e6a0e-1c2d-4e5f-8a9b-0c1d2e3f4a5b",
        filename: "report.pdf",
        content_type: "application/pdf",
        size: 2048,
        created_by: "agent",
        created_at: WHEN,
        expires_at: "2099-01-01T00:00:00Z",
      },
    ],
  },
  "/v1/quests": {
    quests: [
      {
        key: "getting-started",
        title: "Getting started",
        status: "open",
        reward_credits: 100,
        objectives: [
          {
            key: "first-chat",
            title: "First chat",
            description: "Send a message",
            status: "pending",
            progress: 0,
            threshold: 3,
            reward_credits: 100,
          },
        ],
      },
    ],
    last_checkin_on: null,
    checkin_streak: 2,
    credits_earned: 0,
    credits_available: 0,
  },
  "/v1/referrals": { share_url: "https://invite.test/r/abc", joined: 1, activated: 0 },
  "/tools": {
    tools: [{ name: "web_search", description: "Searches the web", toolset: "web", available: true, requires_env: [] }],
    count: 1,
  },
  "/config/daemon": { shell_exec_policy: "require_approval" },
  "/v1/tasks": [
    {
      id: "tsk-1",
      agent_id: "agt-1",
      name: "Daily summary",
      prompt: "Summarise my day",
      schedule_display: "every 1 hour",
      enabled: true,
      state: "scheduled",
      last_status: "ok",
      next_run_at: WHEN,
      last_run_at: WHEN,
      created_at: WHEN,
      repeat: { times: 5, completed: 2 },
      model_id: "model-1",
      verify: true,
      max_attempts: 2,
      last_error: null,
      last_verified: false,
      last_attempts: 2,
      last_critique: "Too long",
      last_output: "All done",
      last_run_messages: [{ role: "tool_call", tool_name: "web_search", content: "query" }],
    },
  ],
  "/v1/models": {
    data: [
      {
        id: "model-1",
        display_name: "Zideve Paid Max",
        input_credits_per_1m: 150,
        output_credits_per_1m: 600,
        input_modalities: ["text", "image"],
        supports_tools: true,
      },
    ],
  },
  "/v1/catalog/services": {
    items: [
      {
        id: "svc-1",
        name: "web-fetch",
        display_name: "Web Fetch",
        description: "Fetches pages",
        type: "service",
        service_scope: "local",
        tags: ["web"],
        rating: 4.5,
        install_count: 1500,
        version: "2.0.0",
        author: "Ann",
        author_url: "https://ann.test",
        bundled: null,
        download_url: "https://packages.test/web-fetch.json",
      },
    ],
  },
  "/v1/catalog/skills": {
    items: [
      {
        id: "skl-1",
        name: "pdf-summary",
        display_name: "Summarise PDFs",
        description: "Reads PDFs",
        type: "skill",
        tags: ["documents"],
        rating: 5,
        install_count: 10,
        version: "1.0.0",
      },
    ],
  },
  "/v1/catalog/installed": { items: [{ id: "ins-1", catalog_item_id: "svc-1" }] },
  "/v1/skills/manifest": {
    skills: [{ name: "pdf-summary", description: "Summarises PDFs", version: "1.0.0", size: 1536, updated_at: WHEN }],
  },
  "/v1/connectors": [
    {
      name: "github",
      display_name: "GitHub",
      description: "Code hosting",
      category: "Developer",
      auth_kind: "oauth",
      status: "active",
    },
  ],
  "/mcps": { mcps: [{ name: "web-fetch", enabled: true, connected: true }] },
  "/roles": { roles: [{ name: "reviewer", active: false }] },
  "/workspace/skills": { skills: ["pdf-summary"] },
  "/v1/secrets": { secrets: [{ name: "gmail", field_names: ["IMAP_HOST"] }] },
  "/v1/usage/budget": {
    plan_name: "Starter",
    credits_limit: 50000,
    monthly_credits_used: 12000,
    monthly_credits_remaining: 38000,
    credits_exhausted: false,
  },
  "/v1/usage/credits": { credit_balance: 25000 },
};

// Fields that name an entry keep their value in the wrong-types answer, so the entry is still drawn and
// its other fields reach the views.
const KEYS = new Set(["id", "name", "session_id", "file_id", "message_id", "participant_id", "note_id", "key"]);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** Every value of another type: texts become numbers, numbers texts, lists of values a text, and so on. */
function wrongTypes(value: unknown, key = ""): unknown {
  if (KEYS.has(key)) return value;
  if (Array.isArray(value)) return value.some(isObject) ? value.map((v) => wrongTypes(v)) : "not a list";
  if (isObject(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, wrongTypes(v, k)]));
  if (typeof value === "string") return 7;
  if (typeof value === "number") return "7";
  if (typeof value === "boolean") return "yes";
  return { unexpected: true };
}

/** The same answer with a null first in every list, at every depth. */
function nullsInLists(value: unknown): unknown {
  if (Array.isArray(value)) return [null, ...value.map(nullsInLists)];
  if (isObject(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, nullsInLists(v)]));
  return value;
}

const MIB_STRING = "x".repeat(1 << 20);

const VARIANTS: [string, (good: unknown) => unknown][] = [
  ["null", () => null],
  ["{}", () => ({})],
  ["[]", () => []],
  ["a list holding null", () => [null]],
  ["null in every list", nullsInLists],
  ["fields of the wrong type", (good) => wrongTypes(good)],
  ["a 1 MiB string", () => MIB_STRING],
];

let answers: Record<string, unknown>;
let unknownRequests: string[];

function fakeFetch(input: RequestInfo | URL): Promise<Response> {
  const url = new URL(String(input));
  const body = answers[url.pathname];
  if (body === undefined) {
    unknownRequests.push(url.pathname);
    return Promise.resolve(new Response(JSON.stringify({ detail: "no such endpoint" }), { status: 404 }));
  }
  return Promise.resolve(
    new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } }),
  );
}

beforeEach(() => {
  answers = structuredClone(GOOD);
  unknownRequests = [];
  vi.stubGlobal("fetch", vi.fn(fakeFetch));
  vi.spyOn(console, "warn").mockImplementation(() => {});
  localStorage.clear();
  writeDaemonConfig({
    ...DAEMON_CONFIG_DEFAULTS,
    gatewayUrl: GATEWAY,
    mcpGatewayUrl: MCP_GATEWAY,
    url: DAEMON.replace("http:", "ws:") + "/ws",
    token: "daemon-token",
    configured: true,
  });
  const payload = btoa(JSON.stringify({ sub: "user-1" })).replace(/=+$/, "");
  storeSessionToken(`header.${payload}.signature`);
  useAgentsStore.setState({ agents: [], loading: false, error: null });
  useModelStore.getState().reset();
  resetChatStores();
  serveMainAgent({ url: DAEMON.replace("http:", "ws:") + "/ws", token: "daemon-token" });
  usePanelStore.setState({ panelOpen: true, agentTabs: [] });
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const click = (element: HTMLElement) => act(async () => void fireEvent.click(element));
const clickText = async (text: string | RegExp) => click(await screen.findByText(text));

/** The chat column with the local agent's tab open and its daemon connected, as the app shows it. */
function openConnectedChat(): void {
  const agent = {
    id: "agt-1",
    type: "local" as const,
    label: "Laptop agent",
    running: false,
    task_count: 0,
    role_name: null,
  };
  setRuntime({ status: "connected" }, agent.id);
  usePanelStore.getState().openAgentTab(agent);
}

interface Case {
  /** What is shown: a page of the rail, or the chat column. */
  view: PageId | "chat";
  endpoint: string;
  /** One of these texts shows once the endpoint's answer is drawn: its data, empty state or error line. */
  shows: (string | RegExp)[];
  /** What the user does to reach the part of the view that reads the endpoint. */
  reach?: () => Promise<void>;
}

const openMarketTab = (label: string) => async () => {
  await click(await screen.findByRole("tab", { name: new RegExp(`^${label}`) }));
};

const CASES: Case[] = [
  {
    view: "overview",
    endpoint: "/v1/agents",
    shows: ["Laptop agent", "No agents yet. Add one to start assigning tasks."],
  },
  {
    view: "overview",
    endpoint: "/v1/catalog/roles",
    shows: ["Code Reviewer", "Add agent"],
    reach: async () => {
      await clickText("+ Add agent");
      await click(await screen.findByRole("button", { name: /^remote$/i }));
    },
  },
  { view: "channels", endpoint: "/v1/channels", shows: ["Team room", /No conversations yet/, /⚠/] },
  {
    view: "channels",
    endpoint: `/v1/channels/${CHANNEL}/conversations`,
    shows: ["Team room", "View ›", /No conversations yet/],
  },
  { view: "channels", endpoint: "/v1/agents", shows: ["Team room"] },
  {
    view: "channels",
    endpoint: `/v1/channels/${CHANNEL}/conversations/${CONVERSATION}/messages`,
    shows: ["Hello from the agent", /Join to participate/],
    reach: () => clickText("Team room"),
  },
  {
    view: "memory",
    endpoint: "/v1/memory/sessions",
    shows: ["Calendar question", "0 messages", "No conversation sessions found yet."],
  },
  {
    view: "memory",
    endpoint: `/v1/memory/sessions/${SESSION}/messages`,
    shows: ["The stored question", /▼…1 msg/, "No messages found."],
  },
  ...(
    [
      ["/v1/memory/soul", ["You are a careful assistant.", "SOUL.md not found."]],
      ["/v1/memory/agent-notes", ["Prefers short answers", /tool1note/, "No agent notes yet."]],
      ["/v1/memory/learning-notes", ["Meetings on Mondays", "☆☆☆☆☆", "No learning notes yet."]],
    ] as const
  ).map(([endpoint, shows]): Case => ({
    view: "memory",
    endpoint,
    shows: [...shows],
    reach: () => clickText("Context Memories"),
  })),
  { view: "files", endpoint: "/v1/files", shows: ["report.pdf", "1 item", "No files yet"] },
  {
    view: "quests",
    endpoint: "/v1/quests",
    shows: ["Getting started", "0 of 1 done", "No quests are running on this account.", /⚠/],
  },
  { view: "quests", endpoint: "/v1/referrals", shows: [/\d+ signed up/, "Could not load your referral link"] },
  {
    view: "tools",
    endpoint: "/tools",
    shows: ["1 registered", "The daemon's answer holds no tool list", "0 registered"],
  },
  { view: "tools", endpoint: "/config/daemon", shows: ["1 registered"] },
  {
    view: "cron",
    endpoint: "/v1/tasks",
    shows: ["Daily summary", /Prompt\s*$/, "No tasks yet. Create one to get started."],
    reach: async () => {
      // Unfolds the card and its transcript, where a task's details are drawn.
      const header = (await screen.findAllByRole("button")).find((b) => b.getAttribute("aria-expanded") === "false");
      if (header === undefined) return;
      await click(header);
      const transcript = screen.queryByRole("button", { name: /Run transcript/ });
      if (transcript) await click(transcript);
    },
  },
  { view: "cron", endpoint: "/v1/agents", shows: ["Daily summary", "No agents yet."] },
  {
    view: "cron",
    endpoint: "/v1/models",
    shows: ["Zideve Paid Max", "— none (task can’t run) —"],
    reach: () => clickText("Daily summary"),
  },
  {
    view: "services",
    endpoint: "/v1/catalog/services",
    shows: ["Web Fetch", "MCPs(1)", "Nothing in this catalog yet."],
  },
  { view: "services", endpoint: "/v1/catalog/installed", shows: ["Web Fetch"] },
  ...["/mcps", "/roles", "/workspace/skills"].map((endpoint): Case => ({
    view: "services",
    endpoint,
    shows: ["Web Fetch"],
  })),
  {
    view: "services",
    endpoint: "/v1/catalog/skills",
    shows: ["Summarise PDFs", "Skills(1)", "No skills in the catalog yet."],
    reach: openMarketTab("Skills"),
  },
  {
    view: "services",
    endpoint: "/v1/catalog/roles",
    shows: ["Code Reviewer", "Roles(1)", "No roles in the catalog yet."],
    reach: openMarketTab("Roles"),
  },
  {
    view: "services",
    endpoint: "/v1/skills/manifest",
    shows: ["pdf-summary", /No skills yet/],
    reach: openMarketTab("My Skills"),
  },
  {
    view: "services",
    endpoint: "/v1/connectors",
    shows: ["GitHub", "1 app", "No connectors available yet."],
    reach: openMarketTab("Services"),
  },
  { view: "secrets", endpoint: "/v1/secrets", shows: ["gmail", "No credentials stored yet."] },
  {
    view: "gateway-stats",
    endpoint: "/v1/usage/budget",
    shows: ["Starter", "Plan usage this month—", "Failed to load usage"],
  },
  { view: "gateway-stats", endpoint: "/v1/usage/credits", shows: ["25,000", "unavailable"] },
  {
    view: "chat",
    endpoint: "/v1/models",
    shows: ["Zideve Paid Max", "model-1", "— no models —"],
    reach: async () => {
      const picker = await screen.findByTestId("model-picker");
      if (!(picker as HTMLButtonElement).disabled) await click(picker);
    },
  },
  { view: "chat", endpoint: "/v1/usage/budget", shows: ["Credits this month", "Laptop agent"] },
];

function show(view: Case["view"]): ReactNode {
  if (view === "chat") {
    openConnectedChat();
    return (
      <ErrorBoundary area="Chat">
        <ChatPanel onClose={() => {}} onSignOut={() => {}} />
      </ErrorBoundary>
    );
  }
  return (
    <ErrorBoundary area="Page">
      <PageView page={view} />
    </ErrorBoundary>
  );
}

describe.each(VARIANTS)("an answer that is %s", (_variant, malformed) => {
  it.each(CASES.map((c) => [`${c.view}: ${c.endpoint}`, c] as const))("%s", async (_name, c) => {
    answers[c.endpoint] = malformed(GOOD[c.endpoint]);
    await act(async () => void render(show(c.view)));
    await c.reach?.();
    const shown = () => {
      const text = document.body.textContent ?? "";
      return c.shows.some((s) => (typeof s === "string" ? text.includes(s) : s.test(text)));
    };
    await waitFor(() => expect(shown(), document.body.textContent?.slice(0, 400)).toBe(true));
    expect(screen.queryByText(new RegExp(AREA_FAILED_SUFFIX.replace(".", "\\.")))).toBeNull();
    expect(unknownRequests).toEqual([]);
  });
});
