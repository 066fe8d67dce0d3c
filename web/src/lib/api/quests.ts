import { GatewayClient } from "../gateway/client";
import { count, field, isRecord, optionalText, readList, text, type RawRecord } from "./readRecord";
import type { Quest, QuestObjective, QuestTrack, ReferralSummary } from "./types";
import { pathSegment } from "./pathSegment";

const MAX_QUESTS = 100;
const MAX_OBJECTIVES = 100;
const OBJECTIVE_STATUSES: readonly string[] = ["pending", "completed", "claimed"];

const whole = (v: unknown) => count(v) ?? 0;

function readObjective(o: RawRecord): QuestObjective {
  return {
    key: text(o.key),
    title: text(o.title),
    description: text(o.description),
    // An unknown status is one the user cannot act on yet.
    status: (OBJECTIVE_STATUSES.includes(text(o.status)) ? o.status : "pending") as QuestObjective["status"],
    progress: whole(o.progress),
    threshold: whole(o.threshold),
    reward_credits: whole(o.reward_credits),
  };
}

function readQuest(q: RawRecord): Quest {
  return {
    key: text(q.key),
    title: text(q.title),
    status: text(q.status),
    reward_credits: whole(q.reward_credits),
    objectives: readList(q.objectives, "quest objectives", readObjective, MAX_OBJECTIVES),
  };
}

/** The track, or null when the answer is not an object. */
function readTrack(raw: unknown): QuestTrack | null {
  if (!isRecord(raw)) return null;
  return {
    quests: readList(raw.quests, "quests", readQuest, MAX_QUESTS),
    last_checkin_on: optionalText(raw.last_checkin_on),
    checkin_streak: whole(raw.checkin_streak),
    credits_earned: whole(raw.credits_earned),
    credits_available: whole(raw.credits_available),
  };
}

/** The referral summary, or null when the answer is not an object. */
function readReferrals(raw: unknown): ReferralSummary | null {
  if (!isRecord(raw)) return null;
  return { share_url: text(raw.share_url), joined: whole(raw.joined), activated: whole(raw.activated) };
}

/** Quests, daily check-ins and referrals. */
export const questsApi = {
  async track(): Promise<QuestTrack | null> {
    return readTrack(await GatewayClient.get("/v1/quests"));
  },

  async checkin(): Promise<void> {
    await GatewayClient.request("/v1/quests/checkin", "POST");
  },

  /** The objective's status after the claim: "claimed" when the reward was collected. */
  async claim(objectiveKey: string): Promise<string | undefined> {
    const answer = await GatewayClient.request(`/v1/quests/${pathSegment(objectiveKey)}/claim`, "POST");
    return optionalText(field(answer, "status")) ?? undefined;
  },

  async referrals(): Promise<ReferralSummary | null> {
    return readReferrals(await GatewayClient.get("/v1/referrals"));
  },
};
