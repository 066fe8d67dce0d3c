// Demo data that every page of the dashboard can show offline. Times are relative to the moment of
// seeding so "last run" and "expires" read sensibly whenever the stand-in starts.
import { DEMO_CREDIT_BALANCE, demoBudget, demoFiles, demoQuests, demoReferrals, demoSecrets } from "./seed-account.mjs";

export const DEMO_USER = {
  id: "3f9b2c1e-7a4d-4e8f-9b21-0c5d6e7f8a90",
  email: "demo@zudodure.test",
  password: "demo-password",
  name: "Demo User",
  active: true,
};

/** A deactivated account, for the sign-in screen's "account_inactive" road. */
export const INACTIVE_USER = {
  id: "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a",
  email: "inactive@zudodure.test",
  password: "demo-password",
  name: "Inactive User",
  active: false,
};

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();

function catalogItem(fields) {
  return {
    long_description: null,
    transport: null,
    author: "Zideve",
    author_url: "https://example.test/zideve",
    rating: 4.5,
    install_count: 1200,
    tags: [],
    version: "1.0.0",
    changelog: null,
    bundled: null,
    package_format: "single",
    ...fields,
  };
}

export function seedState(now = Date.now()) {
  const agents = [
    {
      id: "agt-research-0001",
      type: "remote",
      label: "Research Assistant",
      running: true,
      task_count: 2,
      role_name: "Researcher",
    },
    { id: "agt-inbox-0002", type: "remote", label: "Inbox Triage", running: false, task_count: 1, role_name: null },
  ];

  const task = (fields) => ({
    enabled: true,
    state: "scheduled",
    last_status: null,
    next_run_at: iso(now + 6 * HOUR),
    last_run_at: null,
    created_at: iso(now - 7 * DAY),
    repeat: { times: null, completed: 0 },
    model_id: null,
    verify: false,
    max_attempts: null,
    last_error: null,
    last_verified: null,
    last_attempts: null,
    last_critique: null,
    last_output: null,
    last_run_messages: null,
    ...fields,
  });

  const tasks = [
    task({
      id: "tsk-0001",
      agent_id: "agt-research-0001",
      name: "Morning news digest",
      prompt: "Summarise the three most important AI news items of the last day.",
      schedule: "0 8 * * *",
      schedule_display: "every day at 08:00",
      last_status: "ok",
      last_run_at: iso(now - 18 * HOUR),
      repeat: { times: null, completed: 6 },
      model_id: "gpt-4.1-mini",
      verify: true,
      last_verified: true,
      last_attempts: 1,
      last_output:
        "1. A new open model tops the coding benchmarks.\n2. Regulators publish agent guidelines.\n3. A chip maker announces a low-power accelerator.",
      last_run_messages: [
        { role: "assistant", tool_name: null, content: "Searching today's headlines." },
        { role: "tool", tool_name: "web_search", content: "12 results" },
        { role: "assistant", tool_name: null, content: "Here is the digest." },
      ],
    }),
    task({
      id: "tsk-0002",
      agent_id: "agt-research-0001",
      name: "Weekly paper scan",
      prompt: "List new papers on agent memory.",
      schedule: "0 9 * * 1",
      schedule_display: "every Monday at 09:00",
      last_status: "error",
      last_run_at: iso(now - 3 * DAY),
      last_error: "search quota exceeded",
      last_attempts: 2,
    }),
    task({
      id: "tsk-0003",
      agent_id: "agt-inbox-0002",
      name: "Triage inbox",
      prompt: "Sort new mail into folders.",
      schedule: "every 2h",
      schedule_display: "every 2 hours",
      state: "paused",
      enabled: false,
      repeat: { times: 10, completed: 3 },
    }),
  ];

  const channelId = "chn-zideve-0001";
  const conversations = [
    {
      id: "cnv-0001",
      channel_id: channelId,
      kind: "direct",
      title: "Research Assistant",
      participants: [
        { participant_type: "user", participant_id: DEMO_USER.id, agent_session_id: null },
        { participant_type: "agent", participant_id: "agt-research-0001", agent_session_id: "ses-research-0001" },
      ],
      last_message_at: iso(now - 2 * HOUR),
      created_at: iso(now - 5 * DAY),
    },
  ];
  const channelMessages = [
    {
      id: "msg-0001",
      conversation_id: "cnv-0001",
      sender_type: "user",
      sender_id: DEMO_USER.id,
      direction: "inbound",
      body: "Could you keep an eye on new agent-memory papers?",
      payload: {},
      status: "delivered",
      created_at: iso(now - 3 * HOUR),
    },
    {
      id: "msg-0002",
      conversation_id: "cnv-0001",
      sender_type: "agent",
      sender_id: "agt-research-0001",
      direction: "outbound",
      body: "Of course — I added a weekly scan every Monday at 09:00.",
      payload: {},
      status: "delivered",
      created_at: iso(now - 2 * HOUR),
    },
  ];

  const memorySessions = [
    {
      session_id: "ses-research-0001",
      message_count: 4,
      updated_at: iso(now - 2 * HOUR),
      last_user_msg: "Could you keep an eye on new agent-memory papers?",
    },
    {
      session_id: "ses-local-0002",
      message_count: 2,
      updated_at: iso(now - DAY),
      last_user_msg: "Rename the screenshots on my desktop by date.",
    },
    {
      session_id: "ses-local-0003",
      message_count: 2,
      updated_at: iso(now - 2 * DAY),
      last_user_msg: "What is the weather in Lisbon?",
    },
  ];
  const memoryMessages = {
    "ses-research-0001": [
      {
        message_id: "mm-1",
        run_id: "run-1",
        role: "user",
        content: "Could you keep an eye on new agent-memory papers?",
        token_count: 14,
        created_at: iso(now - 3 * HOUR),
      },
      {
        message_id: "mm-2",
        run_id: "run-1",
        role: "assistant",
        content: "Of course — I added a weekly scan every Monday at 09:00.",
        token_count: 18,
        created_at: iso(now - 2 * HOUR),
      },
      {
        message_id: "mm-3",
        run_id: "run-2",
        role: "tool",
        content: "task created",
        token_count: null,
        created_at: iso(now - 2 * HOUR),
      },
      {
        message_id: "mm-4",
        run_id: "run-2",
        role: "assistant",
        content: "The first scan runs next Monday.",
        token_count: 9,
        created_at: iso(now - 2 * HOUR),
      },
    ],
    "ses-local-0002": [
      {
        message_id: "mm-5",
        run_id: "run-3",
        role: "user",
        content: "Rename the screenshots on my desktop by date.",
        token_count: 11,
        created_at: iso(now - DAY),
      },
      {
        message_id: "mm-6",
        run_id: "run-3",
        role: "assistant",
        content: "Done: 14 files renamed to YYYY-MM-DD form.",
        token_count: 13,
        created_at: iso(now - DAY),
      },
    ],
    "ses-local-0003": [
      {
        message_id: "mm-7",
        run_id: "run-4",
        role: "user",
        content: "What is the weather in Lisbon?",
        token_count: 8,
        created_at: iso(now - 2 * DAY),
      },
      {
        message_id: "mm-8",
        run_id: "run-4",
        role: "assistant",
        content: "Sunny, 21 °C, light wind from the north.",
        token_count: 12,
        created_at: iso(now - 2 * DAY),
      },
    ],
  };
  const learningNotes = [
    {
      note_id: "ln-0001",
      category: "preference",
      importance: 4,
      tags: ["style"],
      content: "The user prefers short answers with bullet points.",
      created_at: iso(now - 4 * DAY),
    },
    {
      note_id: "ln-0002",
      category: "fact",
      importance: 3,
      tags: ["location"],
      content: "The user lives in Lisbon.",
      created_at: iso(now - 2 * DAY),
    },
    {
      note_id: "ln-0003",
      category: "skill_candidate",
      importance: 2,
      tags: ["files"],
      content: "Renaming screenshots by date could become a skill.",
      created_at: iso(now - DAY),
    },
  ];

  const catalog = [
    catalogItem({
      id: "cat-skill-pdf",
      name: "pdf-summarizer",
      display_name: "PDF Summarizer",
      type: "skill",
      description: "Summarises PDF documents into key points.",
      tags: ["documents", "summaries"],
      rating: 4.6,
      install_count: 3400,
    }),
    catalogItem({
      id: "cat-skill-git",
      name: "git-helper",
      display_name: "Git Helper",
      type: "skill",
      description: "Explains diffs and writes commit messages.",
      tags: ["code"],
      package_format: "bundle",
      rating: 4.2,
      install_count: 2100,
    }),
    catalogItem({
      id: "cat-svc-fetch",
      name: "fetch",
      display_name: "Fetch",
      type: "service",
      service_scope: "local",
      transport: "stdio",
      description: "Fetches web pages as Markdown.",
      tags: ["web"],
      rating: 4.8,
      install_count: 9100,
    }),
    catalogItem({
      id: "cat-svc-search",
      name: "web-search",
      display_name: "Web Search",
      type: "service",
      service_scope: "remote",
      transport: "http",
      description: "Searches the web through the gateway.",
      tags: ["web", "search"],
      rating: 4.4,
      install_count: 5200,
    }),
    catalogItem({
      id: "cat-role-researcher",
      name: "researcher",
      display_name: "Researcher",
      type: "role",
      description: "Finds, reads and summarises sources.",
      long_description: "A careful researcher.\nCites every source.",
      bundled: { skills: ["pdf-summarizer"], services: ["web-search"] },
      tags: ["research"],
    }),
    catalogItem({
      id: "cat-role-editor",
      name: "editor",
      display_name: "Editor",
      type: "role",
      description: "Tightens prose and checks facts.",
      bundled: { skills: [], services: [] },
      tags: ["writing"],
    }),
  ];
  const packages = {
    "pdf-summarizer":
      "---\nname: pdf-summarizer\ndescription: Summarises PDF documents into key points.\n---\n\nRead the PDF and list its key points.\n",
    "git-helper": "git-helper bundle (stand-in content)\n",
    fetch: '{"command":"npx","args":["-y","@modelcontextprotocol/server-fetch"]}\n',
    "web-search": '{"url":"https://example.test/mcp/web-search"}\n',
    researcher: "---\nname: researcher\n---\n\nYou are a careful researcher. Cite every source.\n",
    editor: "---\nname: editor\n---\n\nYou tighten prose and check facts.\n",
  };

  return {
    users: [DEMO_USER, INACTIVE_USER],
    agents,
    tasks,
    channels: [{ id: channelId, type: "zideve" }],
    conversations,
    channelMessages,
    inbox: [],
    inboxSeq: 0,
    memorySessions,
    memoryMessages,
    learningNotes,
    soul: "You are Zideve, a calm and precise assistant.",
    agentNotes: [
      { content: "Weekly scans run on Mondays.", created_at: iso(now - 2 * HOUR) },
      { content: "Prefers metric units.", created_at: iso(now - 2 * DAY) },
    ],
    catalog,
    packages,
    installed: [{ id: "ins-0001", catalog_item_id: "cat-svc-search" }],
    skillManifest: [
      {
        name: "pdf-summarizer",
        description: "Summarises PDF documents into key points.",
        version: "1.0.0",
        size: 2048,
        updated_at: iso(now - 3 * DAY),
      },
      {
        name: "rename-screenshots",
        description: "Renames screenshots by date.",
        version: "0.1.0",
        size: 512,
        updated_at: iso(now - DAY),
      },
    ],
    secrets: demoSecrets(),
    files: demoFiles(now),
    budget: demoBudget(),
    creditBalance: DEMO_CREDIT_BALANCE,
    quests: demoQuests(now),
    referrals: demoReferrals(),
    connectors: [
      {
        name: "github",
        display_name: "GitHub",
        description: "Issues, pull requests and repositories.",
        category: "developer",
        auth_kind: "oauth",
        status: "not_connected",
      },
      {
        name: "notion",
        display_name: "Notion",
        description: "Pages and databases.",
        category: "productivity",
        auth_kind: "oauth",
        status: "active",
      },
      {
        name: "weather",
        display_name: "Weather",
        description: "Forecasts for any place.",
        category: "data",
        auth_kind: "none",
        status: "not_connected",
      },
      {
        name: "stripe",
        display_name: "Stripe",
        description: "",
        category: "",
        auth_kind: "api_key",
        status: "not_connected",
      },
    ],
    models: [
      {
        id: "gpt-4.1-mini",
        display_name: "GPT-4.1 mini",
        input_credits_per_1m: 400,
        output_credits_per_1m: 1600,
        input_modalities: ["text", "image"],
        supports_tools: true,
      },
      {
        id: "claude-sonnet",
        display_name: "Claude Sonnet",
        input_credits_per_1m: 3000,
        output_credits_per_1m: 15000,
        input_modalities: ["text", "image", "file"],
        supports_tools: true,
      },
      {
        id: "llama-small",
        display_name: null,
        input_credits_per_1m: null,
        output_credits_per_1m: null,
        input_modalities: null,
        supports_tools: null,
      },
    ],
    events: [],
    remoteAgentsLimit: 1,
    creditsPerHour: 120,
  };
}
