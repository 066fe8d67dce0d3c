import { describe, expect, it } from "vitest";
import { questsApi } from "./quests";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("questsApi against the stand-in gateway", () => {
  it("reads the quest track", async () => {
    const track = (await questsApi.track())!;
    const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
    expect(track).toMatchObject({
      last_checkin_on: yesterday,
      checkin_streak: 3,
      credits_earned: 300,
      credits_available: 100,
    });
    expect(track.quests.map((q) => [q.key, q.status])).toEqual([
      ["getting-started", "open"],
      ["power-user", "locked"],
      ["team-player", "locked"],
    ]);
    expect(await standin().lastRequest()).toMatchObject({ method: "GET", path: "/v1/quests" });
  });

  it("checks in once a day", async () => {
    await questsApi.checkin();
    expect(await standin().lastRequest()).toMatchObject({ method: "POST", path: "/v1/quests/checkin", body: "" });
    await questsApi.checkin();
    const track = (await questsApi.track())!;
    expect(track.checkin_streak).toBe(4);
    expect(track.last_checkin_on).toBe(new Date().toISOString().slice(0, 10));
  });

  it("claims a completed objective and refuses a pending one", async () => {
    expect(await questsApi.claim("first-chat")).toBe("claimed");
    expect(await standin().lastRequest()).toMatchObject({ method: "POST", path: "/v1/quests/first-chat/claim" });
    expect((await questsApi.track())?.credits_available).toBe(0);
    await expect(questsApi.claim("five-chats")).rejects.toThrow("This objective is not completed yet");
  });

  it("reads the referral summary", async () => {
    expect(await questsApi.referrals()).toEqual({ share_url: "https://example.test/r/demo", joined: 4, activated: 2 });
    expect((await standin().lastRequest()).path).toBe("/v1/referrals");
  });
});
