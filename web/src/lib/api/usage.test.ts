import { describe, expect, it } from "vitest";
import { usageApi } from "./usage";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("usageApi against the stand-in gateway", () => {
  it("reads the budget and the credit balance", async () => {
    expect(await usageApi.getMyBudget()).toEqual({
      plan_name: "Starter",
      credits_limit: 50000,
      monthly_credits_used: 12345.5,
      monthly_credits_remaining: 37654.5,
      credits_exhausted: false,
    });
    expect(await usageApi.getMyCredits()).toBe(25000);
    expect((await standin().requests()).map((r) => `${r.method} ${r.path}`)).toEqual([
      "GET /v1/usage/budget",
      "GET /v1/usage/credits",
    ]);
  });

  it("answers the stored gateway origin without a request", async () => {
    expect(usageApi.gatewayUrl()).toBe(standin().url);
    expect(await standin().requests()).toEqual([]);
  });

  it.each<[Parameters<typeof usageApi.memorySessions>, string, number]>([
    [[], "/v1/memory/sessions?limit=16&offset=0", 16],
    [[16, 0, "   "], "/v1/memory/sessions?limit=16&offset=0", 16],
    [[16, 16, ""], "/v1/memory/sessions?limit=16&offset=16", 2],
    [[16, 32, " a b "], "/v1/memory/sessions?limit=16&offset=32&q=a%20b", 0],
    [[2, 0, "weather"], "/v1/memory/sessions?limit=2&offset=0&q=weather", 1],
  ])("lists memory sessions %j", async (args, path, count) => {
    const sessions = await usageApi.memorySessions(...args);
    expect((await standin().lastRequest()).path).toBe(path);
    expect(sessions).toHaveLength(count);
  });

  it("shows the match snippet of a search", async () => {
    const [hit] = await usageApi.memorySessions(16, 0, "lisbon");
    expect(hit).toMatchObject({ session_id: "ses-local-0003", match_snippet: "What is the weather in Lisbon?" });
  });

  it("reads a session's messages with the id encoded", async () => {
    const items = await usageApi.memorySessionMessages("ses-local-0002");
    expect(items.map((m) => m.role)).toEqual(["user", "assistant"]);
    expect((await standin().lastRequest()).path).toBe(
      "/v1/memory/sessions/ses-local-0002/messages?limit=200&include_parts=false",
    );
    await expect(usageApi.memorySessionMessages("a/b c", 5, true)).rejects.toThrow("Session not found");
    expect((await standin().lastRequest()).path).toBe(
      "/v1/memory/sessions/a%2Fb%20c/messages?limit=5&include_parts=true",
    );
  });

  it.each<[Parameters<typeof usageApi.memoryLearningNotes>, string, number]>([
    [["all", ""], "/v1/memory/learning-notes?limit=200", 10],
    [["fact", "  "], "/v1/memory/learning-notes?limit=200&category=fact", 3],
    [["all", " short answers ", 10], "/v1/memory/learning-notes?limit=10&q=short%20answers", 1],
    [["skill_candidate", "zzz"], "/v1/memory/learning-notes?limit=200&category=skill_candidate&q=zzz", 0],
  ])("lists learning notes %j", async (args, path, count) => {
    const notes = await usageApi.memoryLearningNotes(...args);
    expect((await standin().lastRequest()).path).toBe(path);
    expect(notes).toHaveLength(count);
  });

  it("deletes a learning note with a bodiless DELETE", async () => {
    await usageApi.memoryDeleteLearningNote("ln-0002");
    expect(await standin().lastRequest()).toMatchObject({
      method: "DELETE",
      path: "/v1/memory/learning-notes/ln-0002",
      body: "",
    });
    const left = (await usageApi.memoryLearningNotes("all", "")).map((n) => n.note_id);
    expect(left).toHaveLength(9);
    expect(left).not.toContain("ln-0002");
  });

  it("reads the persona and the agent notes", async () => {
    expect(await usageApi.memorySoul()).toMatch(/^# ZIDEVE AGENT SOUL\n/);
    const notes = await usageApi.memoryAgentNotes(1);
    expect(notes).toEqual([{ content: "Prefers metric units.", created_at: expect.any(String) }]);
    expect((await standin().lastRequest()).path).toBe("/v1/memory/agent-notes?limit=1");
  });
});
