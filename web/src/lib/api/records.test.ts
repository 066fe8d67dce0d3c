// What each namespace makes of an answer it cannot trust: every field of the type its record says, a
// missing value where the answer had none or another type, malformed entries left out (and counted on the
// console), and no list longer than asked for. The pages' side of the same answers is tested in
// features/pages.malformed.test.tsx.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayClient } from "../gateway/client";
import { agentsApi } from "./agents";
import { catalogApi } from "./catalog";
import { connectorsApi } from "./connectors";
import { skillsApi } from "./skills";
import { tasksApi } from "./tasks";
import { usageApi } from "./usage";

let answer: unknown;
let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.spyOn(GatewayClient, "get").mockImplementation(async () => answer);
  vi.spyOn(GatewayClient, "request").mockImplementation(async () => answer);
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const item = (fields: Record<string, unknown>) => ({
  id: "i1",
  name: "n1",
  display_name: "N1",
  description: "d",
  type: "skill",
  rating: 4,
  install_count: 10,
  tags: ["a"],
  version: "1.0.0",
  ...fields,
});
const items = async (...list: unknown[]) => {
  answer = { items: list };
  return catalogApi.skills();
};

describe("catalog records", () => {
  it("keeps a well-formed item as it is", async () => {
    const [got] = await items(item({ author: "Ann", service_scope: "remote", package_format: "bundle" }));
    expect(got).toMatchObject({
      id: "i1",
      author: "Ann",
      rating: 4,
      service_scope: "remote",
      package_format: "bundle",
    });
  });

  it.each([
    ["missing", undefined],
    ["above five", 9],
    ["below zero", -1],
    ["not a number", "4.5"],
    ["NaN", Number.NaN],
  ])("treats a rating that is %s as absent", async (_case, rating) => {
    expect((await items(item({ rating })))[0].rating).toBeNull();
  });

  it("treats a null author, null tags and odd counts as absent, never as a crash", async () => {
    const [got] = await items(item({ author: null, tags: null, install_count: -3, bundled: "x", download_url: 7 }));
    expect(got).toMatchObject({ author: null, tags: [], install_count: 0, bundled: null, download_url: null });
    expect((await items(item({ tags: ["ok", 3, null] })))[0].tags).toEqual(["ok"]);
  });

  it("leaves out what nothing could address and counts it: non-records, no id or name, a repeated id", async () => {
    const got = await items(null, "x", item({ id: "" }), item({ name: 5 }), item({}), item({ display_name: "again" }));
    expect(got.map((i) => i.display_name)).toEqual(["N1"]);
    expect(warn).toHaveBeenCalledWith("catalog items: left out 4 malformed entries");
    answer = [];
    expect(await catalogApi.skills()).toEqual([]);
  });

  it("reads installed services, library entries and connectors the same way", async () => {
    answer = { items: [{ id: "ins", catalog_item_id: "c" }, { catalog_item_id: "x" }] };
    expect(await catalogApi.installed()).toEqual([{ id: "ins", catalog_item_id: "c" }]);
    answer = { skills: [{ name: "s", size: "big", updated_at: null }, { name: "s" }] };
    expect(await skillsApi.manifest()).toEqual([{ name: "s", description: "", version: "", size: 0, updated_at: "" }]);
    answer = [{ name: "gh", display_name: "GitHub", status: 3 }, { display_name: "nameless" }];
    expect(await connectorsApi.list()).toEqual([
      { name: "gh", display_name: "GitHub", description: "", category: "", auth_kind: "", status: "" },
    ]);
  });
});

describe("memory records", () => {
  it.each([undefined, null, "text", 7, [], { sessions: "x" }])(
    "an answer without its list (%j) lists nothing",
    async (raw) => {
      answer = raw;
      expect(await usageApi.memorySessions()).toEqual([]);
      expect(await usageApi.memorySessionMessages("s")).toEqual([]);
      expect(await usageApi.memoryLearningNotes("all", "")).toEqual([]);
      expect(await usageApi.memoryAgentNotes()).toEqual([]);
      expect(await usageApi.memorySoul()).toBeNull();
    },
  );

  it("keeps no more than asked for, leaves out sessions without an id, and gives every field its type", async () => {
    answer = {
      sessions: [
        { session_id: "a", message_count: "4", updated_at: 5, last_user_msg: "", match_snippet: ["x"] },
        { message_count: 2 },
        "not a record",
        { session_id: "b", message_count: 2, updated_at: "2025-03-05T09:00:00Z", last_user_msg: "hi" },
        { session_id: "c" },
      ],
    };
    expect(await usageApi.memorySessions(2)).toEqual([
      { session_id: "a", message_count: 0, updated_at: "", last_user_msg: null, match_snippet: null },
      {
        session_id: "b",
        message_count: 2,
        updated_at: "2025-03-05T09:00:00Z",
        last_user_msg: "hi",
        match_snippet: null,
      },
    ]);
  });

  it("names a message without an id by its place and reads a missing token count as none", async () => {
    answer = {
      items: [
        { role: "user", content: 3, run_id: "r" },
        { message_id: "m2", token_count: 7 },
      ],
    };
    expect(await usageApi.memorySessionMessages("s")).toEqual([
      { message_id: "#0", run_id: "r", role: "user", content: "", token_count: null, created_at: "" },
      { message_id: "m2", run_id: "", role: "", content: "", token_count: 7, created_at: "" },
    ]);
  });

  it("keeps only text tags and a numeric importance", async () => {
    answer = { notes: [{ note_id: "n", category: "fact", importance: "5", tags: ["a", 1, null, "b"] }] };
    expect((await usageApi.memoryLearningNotes("all", ""))[0]).toMatchObject({ importance: 0, tags: ["a", "b"] });
  });
});

describe("tasks, agents and budgets", () => {
  it("reads a task's fields by type and its transcript without the entries it cannot read", async () => {
    answer = [
      null,
      {
        id: "t1",
        name: 5,
        enabled: "yes",
        state: "weird",
        last_status: "fine",
        repeat: "x",
        max_attempts: -2,
        last_verified: "true",
        last_run_messages: [null, { role: "user", content: "hi", tool_name: 3 }, "x"],
      },
    ];
    const [task] = await tasksApi.list();
    expect(task).toMatchObject({
      id: "t1",
      name: "",
      enabled: false,
      state: "scheduled",
      last_status: null,
      repeat: { times: null, completed: 0 },
      max_attempts: null,
      last_verified: null,
      last_run_messages: [{ role: "user", tool_name: null, content: "hi" }],
    });
    expect(warn).toHaveBeenCalledWith("tasks: left out 1 malformed entry");
  });

  it("lists agents of a known type only, and fails a change whose answer holds no agent", async () => {
    answer = [{ id: "a", type: "local", label: "L", running: "no" }, { id: "b", type: "robot" }, { type: "remote" }];
    expect(await agentsApi.list()).toEqual([
      { id: "a", type: "local", label: "L", running: false, task_count: 0, role_name: null },
    ]);
    answer = "a 1 MiB answer";
    await expect(agentsApi.run("a")).rejects.toThrow("The gateway's answer holds no agent");
  });

  it("reads a quota only with all three figures, and a budget only from an object", async () => {
    answer = { running_remote_count: 1, remote_agents_limit: "2", credits_per_hour: 3 };
    expect(await agentsApi.quota()).toBeNull();
    answer = { running_remote_count: 1, remote_agents_limit: 2, credits_per_hour: 0.5 };
    expect(await agentsApi.quota()).toEqual(answer);
    answer = [];
    expect(await usageApi.getMyBudget()).toBeNull();
    answer = { plan_name: 3, credits_limit: "10", monthly_credits_used: 5, credits_exhausted: 1 };
    expect(await usageApi.getMyBudget()).toEqual({
      plan_name: null,
      credits_limit: null,
      monthly_credits_used: 5,
      monthly_credits_remaining: null,
      credits_exhausted: false,
    });
  });
});
