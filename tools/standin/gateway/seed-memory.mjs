// Demo data of the Memory page: stored conversations (several runs each, with tool calls, the injected
// persona and a failed run among them), the persona text, the agent's own notes and the learning notes.
// More sessions than one page holds, so the demo shows paging. Times are relative to the moment of seeding.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();

const DEMO_SOUL = `# ZIDEVE AGENT SOUL

You are Zideve, built by Zideve AI Systems.

Core identity:
- Practical, calm and precise.
- Direct and honest about uncertainty.
- Optimise for correct execution over flashy wording.

Behavior rules:
- Prefer concrete steps and working code.
- Keep answers concise unless the user asks for depth.
- Ask clarifying questions only when needed to avoid wrong actions.
- Preserve user intent and existing project conventions.
- Never fabricate file contents, command output, or external facts.

Communication style:
- Professional and focused. No hype, no fluff.
- Explain decisions briefly when they matter.

## Self-Learning and Memory

You are capable of learning and improving over time. Use these capabilities actively:

**After completing significant work:** use the \`reflect\` tool to save key learnings (facts, patterns,
preferences, corrections). Importance: 5 = critical insight, 3 = useful, 1 = minor note.

**Before starting a task:** relevant prior knowledge is recalled automatically and provided in a
<memory-context> block. Use \`recall\` or \`session_search\` for anything deeper.
`;

/**
 * A stored session from its runs: each run a list of [role, content, token count or null], its messages
 * a minute apart, the last one `ago` before now.
 */
function storedSession(now, sessionId, ago, runs) {
  const rows = runs.flatMap(([runId, messages]) => messages.map((m) => [runId, ...m]));
  const first = now - ago - (rows.length - 1) * MINUTE;
  const messages = rows.map(([runId, role, content, tokens], i) => ({
    message_id: `mm-${sessionId.slice(-4)}-${i + 1}`,
    run_id: runId,
    role,
    content,
    token_count: tokens,
    created_at: iso(first + i * MINUTE),
  }));
  const lastUser = messages.findLast((m) => m.role === "user");
  return {
    session: {
      session_id: sessionId,
      message_count: messages.length,
      updated_at: iso(now - ago),
      last_user_msg: lastUser ? lastUser.content : null,
    },
    messages,
  };
}

const SOUL_PROMPT = ["system_prompt", DEMO_SOUL, 412];

function olderSessions(now) {
  return [
    storedSession(now, "ses-local-0004", 3 * DAY, [
      [
        "run-5c1e8d2a-7b44-4f0e",
        [
          SOUL_PROMPT,
          ["user", "Summarise the PDF in my Downloads folder called quarterly-report.pdf.", 16],
          ["tool_call", 'read_file {"path":"~/Downloads/quarterly-report.pdf"}', null],
          ["tool_result", "24 pages, 9,812 words (text extracted)", null],
          [
            "assistant",
            "The quarterly report in three points:\n- Revenue grew 12 % on the previous quarter.\n- Support tickets fell by a fifth after the new help centre.\n- Hiring is paused until the autumn.",
            58,
          ],
        ],
      ],
      [
        "run-9a0b3f6c-12de-4c8b",
        [
          ["user", "Put those three points into a note on my desktop.", 11],
          ["tool_call", 'write_file {"path":"~/Desktop/q-report-summary.md"}', null],
          ["tool_result", "wrote 214 bytes", null],
          ["assistant", "Saved as q-report-summary.md on your desktop.", 12],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0005", 4 * DAY + 3 * HOUR, [
      [
        "run-2e7f4a90-c3b1-4d27",
        [
          ["user", "Which of my GitHub pull requests are waiting for review?", 13],
          ["tool_call", 'github__list_pull_requests {"state":"open","review":"requested"}', null],
          [
            "tool_result",
            '[{"number":482,"title":"Retry uploads on 503"},{"number":479,"title":"Dark mode tokens"}]',
            null,
          ],
          ["assistant", "Two are waiting: #482 “Retry uploads on 503” and #479 “Dark mode tokens”.", 24],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0006", 5 * DAY, [
      [
        "run-7d3c2b1a-5e6f-4a8b",
        [
          ["user", "Book a table for four at 8 pm on Friday.", 12],
          ["error", "The restaurant booking service is not connected. Connect it in Market → Services.", null],
        ],
      ],
      [
        "run-0f9e8d7c-6b5a-4c3d",
        [
          ["user", "Then just remind me on Friday at 5 pm to call them.", 14],
          ["tool_call", 'create_task {"name":"Call the restaurant","schedule":"0 17 * * 5","repeat":1}', null],
          ["tool_result", "task created", null],
          ["assistant", "Done — you will get a reminder on Friday at 17:00.", 14],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0007", 6 * DAY, [
      [
        "run-4b8c2d6e-0f1a-4e3b",
        [
          ["user", "How much disk space is left on my machine?", 10],
          ["tool_call", 'terminal {"command":"df -h /"}', null],
          [
            "tool_result",
            "Filesystem  Size  Used Avail Use% Mounted on\n/dev/nvme0n1p2  476G  301G  151G  67% /",
            null,
          ],
          ["assistant", "151 GB of 476 GB are free (67 % used).", 13],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0008", 7 * DAY, [
      [
        "run-8e2f6a1b-3c4d-4f5e",
        [
          ["user", "Draft a polite reply declining the conference invitation from Maria.", 15],
          [
            "assistant",
            "Dear Maria,\n\nThank you very much for the kind invitation. Unfortunately I cannot attend this year, as the dates clash with a product launch. I would be glad to join next year.\n\nBest regards",
            52,
          ],
        ],
      ],
      [
        "run-1a2b3c4d-5e6f-4a7b",
        [
          ["user", "Make it a little warmer.", 7],
          [
            "assistant",
            "Dear Maria,\n\nWhat a lovely invitation — thank you for thinking of me! Sadly the dates fall right on a product launch, so I have to sit this one out. I would love to be part of it next year.\n\nWarm regards",
            55,
          ],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0009", 8 * DAY, [
      [
        "run-6c5d4e3f-2a1b-4c0d",
        [
          ["user", "Convert 250 US dollars to euros at today's rate.", 12],
          ["tool_call", 'web_search {"query":"USD to EUR exchange rate today"}', null],
          ["tool_result", "1 USD = 0.92 EUR (reference rate)", null],
          ["assistant", "250 USD are about 230 EUR at 0.92 EUR per dollar.", 15],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0010", 9 * DAY, [
      [
        "run-3f4e5d6c-7b8a-4d9e",
        [
          ["user", "List the files I changed in the website repository this week.", 13],
          ["tool_call", 'terminal {"command":"git log --since=7.days --name-only --pretty=format:"}', null],
          ["tool_result", "src/pages/pricing.tsx\nsrc/styles/site.css\nREADME.md", null],
          ["assistant", "Three files: src/pages/pricing.tsx, src/styles/site.css and README.md.", 20],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0011", 10 * DAY, [
      [
        "run-0e1d2c3b-4a59-4f68",
        [
          ["user", "What is on my calendar tomorrow?", 8],
          ["tool_call", 'google_calendar__list_events {"day":"tomorrow"}', null],
          ["tool_result", '[{"time":"09:30","title":"Stand-up"},{"time":"14:00","title":"Design review"}]', null],
          ["assistant", "Two meetings: stand-up at 09:30 and the design review at 14:00.", 17],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0012", 12 * DAY, [
      [
        "run-5a6b7c8d-9e0f-4a1b",
        [
          ["user", "Write a short bash script that backs up ~/Documents to the external drive.", 17],
          [
            "assistant",
            '```bash\n#!/usr/bin/env bash\nset -euo pipefail\nrsync -a --delete "$HOME/Documents/" "/media/backup/Documents/"\n```\nRun it with `bash backup.sh`; `--delete` keeps the copy exact.',
            61,
          ],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0013", 14 * DAY, [
      [
        "run-9b8a7c6d-5e4f-4a3b",
        [
          ["user", "Find three highly rated Italian restaurants near the office.", 12],
          ["tool_call", 'web_search {"query":"best Italian restaurant near Rua Augusta"}', null],
          ["tool_result", "Tasca Bella (4.7), Forno Vecchio (4.6), Osteria Nove (4.5)", null],
          [
            "assistant",
            "Tasca Bella (4.7), Forno Vecchio (4.6) and Osteria Nove (4.5) are all within ten minutes' walk.",
            26,
          ],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0014", 16 * DAY, [
      [
        "run-2c3d4e5f-6a7b-4c8d",
        [
          ["user", "Translate the product description into German.", 9],
          [
            "assistant",
            "Unser Assistent erledigt wiederkehrende Aufgaben zuverlässig und sicher — auf Ihrem Rechner.",
            22,
          ],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0015", 19 * DAY, [
      [
        "run-7e6f5a4b-3c2d-4e1f",
        [
          ["user", "Open the team wiki in the browser and find the on-call rota.", 14],
          ["tool_call", 'browser_navigate {"url":"https://wiki.example.test/oncall"}', null],
          ["tool_result", "page loaded: On-call rota — March", null],
          ["assistant", "This week Jonas is on call, next week Priya.", 12],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0016", 22 * DAY, [
      [
        "run-1f2e3d4c-5b6a-4798",
        [
          ["user", "Explain what a vector index is in two sentences.", 11],
          [
            "assistant",
            "A vector index stores items as lists of numbers that capture their meaning. It finds the items closest to a query quickly, which is how notes are recalled by meaning rather than by exact words.",
            41,
          ],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0017", 26 * DAY, [
      [
        "run-4d5c6b7a-8e9f-4a0b",
        [
          ["user", "Clean up the screenshots older than a month.", 10],
          ["tool_call", 'terminal {"command":"find ~/Pictures/Screenshots -mtime +30 -delete"}', null],
          ["tool_result", "removed 37 files", null],
          ["assistant", "Removed 37 screenshots older than 30 days.", 11],
        ],
      ],
    ]),
    storedSession(now, "ses-local-0018", 30 * DAY, [
      [
        "run-8a9b0c1d-2e3f-4a5b",
        [
          SOUL_PROMPT,
          ["user", "Hello! What can you do?", 7],
          [
            "assistant",
            "I can chat, read and write files in your workspace, run commands after you approve them, browse the web and schedule tasks. What would you like to start with?",
            38,
          ],
        ],
      ],
    ]),
  ];
}

/** The first three are the ones the stand-in has always held; the older ones fill a second page. */
export function demoMemory(now) {
  const memorySessions = [
    {
      session_id: "ses-research-0001",
      message_count: 5,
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
        role: "tool_call",
        content: 'create_task {"name":"Agent-memory papers","schedule":"0 9 * * 1"}',
        token_count: null,
        created_at: iso(now - 2 * HOUR),
      },
      {
        message_id: "mm-3r",
        run_id: "run-2",
        role: "tool_result",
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
  for (const { session, messages } of olderSessions(now)) {
    memorySessions.push(session);
    memoryMessages[session.session_id] = messages;
  }

  const note = (note_id, category, importance, tags, content, ago) => ({
    note_id,
    category,
    importance,
    tags,
    content,
    created_at: iso(now - ago),
  });
  const learningNotes = [
    note("ln-0001", "preference", 4, ["style"], "The user prefers short answers with bullet points.", 4 * DAY),
    note("ln-0002", "fact", 3, ["location"], "The user lives in Lisbon.", 2 * DAY),
    note("ln-0003", "skill_candidate", 2, ["files"], "Renaming screenshots by date could become a skill.", DAY),
    note(
      "ln-0004",
      "pattern",
      4,
      ["git", "workflow"],
      "Before reporting on a repository, the user wants `git status` checked first: uncommitted work changes the answer more often than not.",
      3 * DAY,
    ),
    note(
      "ln-0005",
      "correction",
      5,
      ["units"],
      "Temperatures are in °C, never °F — an earlier answer used Fahrenheit and the user corrected it.",
      5 * DAY,
    ),
    note("ln-0006", "fact", 2, ["work", "calendar"], "Stand-up is every weekday at 09:30.", 10 * DAY),
    note(
      "ln-0007",
      "preference",
      3,
      ["email"],
      "Replies to invitations should be warm rather than formal; the user asked for a warmer tone on a declining reply.",
      7 * DAY,
    ),
    note(
      "ln-0008",
      "skill_candidate",
      3,
      ["backup", "shell"],
      "Backing up ~/Documents to the external drive with rsync was asked for twice; a backup skill would take the path of the drive as its input and report what was copied.",
      12 * DAY,
    ),
    note(
      "ln-0009",
      "pattern",
      2,
      ["reports"],
      "Summaries of long documents work best as three points, each one sentence, followed by the source's page count. The user reads them on the phone, so long paragraphs, tables and nested lists are avoided; numbers are rounded and given with their unit.",
      3 * DAY,
    ),
    note("ln-0010", "fact", 1, ["tools"], "The machine has 476 GB of disk space.", 6 * DAY),
  ];

  // Oldest first, as the agent wrote them.
  const agentNotes = [
    ["Prefers metric units.", 20 * DAY],
    ["Office is near Rua Augusta; lunch suggestions within ten minutes' walk.", 14 * DAY],
    ["Website repository lives in ~/code/website.", 9 * DAY],
    ["External backup drive mounts at /media/backup.", 12 * DAY],
    ["Team wiki on-call rota is under /oncall.", 19 * DAY],
    ["Reminders go out at 17:00 unless a time is given.", 5 * DAY],
    ["Weekly scans run on Mondays.", 2 * HOUR],
  ]
    .sort((a, b) => b[1] - a[1])
    .map(([content, ago]) => ({ content, created_at: iso(now - ago) }));

  return { memorySessions, memoryMessages, learningNotes, soul: DEMO_SOUL, agentNotes };
}
