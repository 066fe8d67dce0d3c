// Demo data of the account pages (Secrets, Files, Quests, Usage): what the offline demo shows there.
// Times are relative to the moment of seeding.
import { randomUUID } from "node:crypto";

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();

/** Files are kept this long after they are added. */
export const FILE_LIFETIME_MS = 30 * DAY;

export const demoSecrets = () => [
  { name: "github", service: "github", fields: { GITHUB_TOKEN: "ghp_demo" } },
  {
    name: "gmail",
    service: "gmail",
    fields: {
      IMAP_HOST: "imap.gmail.com",
      IMAP_USER: "demo@zudodure.test",
      IMAP_PASSWORD: "app-password",
      SMTP_HOST: "smtp.gmail.com",
    },
  },
  { name: "notion", service: "notion", fields: { NOTION_API_KEY: "secret_demo" } },
];

/** A stored file: its record as the API lists it, its bytes, and whether its upload was completed. */
function storedFile({ filename, contentType, createdBy, addedAgo, now, bytes }) {
  const id = randomUUID();
  const created = now - addedAgo;
  return [
    id,
    {
      record: {
        file_id: id,
        filename,
        content_type: contentType,
        size: bytes.length,
        created_by: createdBy,
        created_at: iso(created),
        expires_at: iso(created + FILE_LIFETIME_MS),
      },
      bytes,
      completed: true,
    },
  ];
}

// Binary demo files are filler of a realistic size; their content is never looked at.
const filler = (size) => Buffer.alloc(size, 0x5a);

export function demoFiles(now) {
  const file = (filename, contentType, createdBy, addedAgo, bytes) =>
    storedFile({ filename, contentType, createdBy, addedAgo, now, bytes });
  return new Map([
    file(
      "weekly-report.md",
      "text/markdown",
      "agent",
      DAY,
      Buffer.from("# Weekly report\n\nThree tasks ran; one needs your review.\n"),
    ),
    file("team-photo.jpg", "image/jpeg", "user", 5 * HOUR, filler(348_160)),
    file(
      "crawl-results.json",
      "application/json",
      "agent",
      2 * DAY,
      Buffer.from(
        JSON.stringify(
          { pages: 42, errors: 1, took_ms: 18_250, urls: ["https://example.test/a", "https://example.test/b"] },
          null,
          2,
        ),
      ),
    ),
    file(
      "q3-budget.xlsx",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      "user",
      3 * DAY,
      filler(48_640),
    ),
    file("standup-recording.m4a", "audio/mp4", "user", 6 * DAY, filler(655_360)),
    file("screenshots.zip", "application/zip", "agent", 12 * DAY, filler(2_516_582)),
    file("contract-draft.pdf", "application/pdf", "user", 25 * DAY, filler(225_280)),
  ]);
}

/** The day before `now`, as the UTC calendar date the quest track keeps. */
const yesterday = (now) => iso(now - DAY).slice(0, 10);

export function demoQuests(now) {
  const objective = (key, title, description, status, progress, threshold, reward) => ({
    key,
    title,
    description,
    status,
    progress,
    threshold,
    reward_credits: reward,
  });
  const quest = (key, title, status, objectives) => ({
    key,
    title,
    status,
    reward_credits: objectives.reduce((sum, o) => sum + o.reward_credits, 0),
    objectives,
  });
  return {
    quests: [
      quest("getting-started", "Getting started", "open", [
        objective("first-chat", "Say hello", "Send your first chat message.", "completed", 1, 1, 100),
        objective("first-task", "Schedule a task", "Create a scheduled task.", "claimed", 1, 1, 200),
        objective("five-chats", "Keep talking", "Chat on five different days.", "pending", 2, 5, 300),
      ]),
      quest("power-user", "Power user", "locked", [
        objective("install-skill", "Learn a skill", "Install a skill from the Market.", "completed", 1, 1, 250),
        objective("three-agents", "Build a team", "Run three agents.", "pending", 0, 3, 1000),
      ]),
      quest("team-player", "Team player", "locked", [
        objective(
          "invite-friend",
          "Bring a friend",
          "Invite someone who starts using their agents.",
          "pending",
          0,
          1,
          2500,
        ),
      ]),
    ],
    last_checkin_on: yesterday(now),
    checkin_streak: 3,
    credits_earned: 300,
    credits_available: 100,
  };
}

export const demoReferrals = () => ({ share_url: "https://example.test/r/demo", joined: 4, activated: 2 });

export const demoBudget = () => ({ plan_name: "Starter", credits_limit: 50000, monthly_credits_used: 12345.5 });
export const DEMO_CREDIT_BALANCE = 25000;
