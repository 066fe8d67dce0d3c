import { GatewayClient } from "../gateway/client";
import type { QuestTrack, ReferralSummary } from "./types";

/** Quests, daily check-ins and referrals. */
export const questsApi = {
  track(): Promise<QuestTrack> {
    return GatewayClient.get<QuestTrack>("/v1/quests");
  },

  async checkin(): Promise<void> {
    await GatewayClient.request("/v1/quests/checkin", "POST");
  },

  /** The objective's status after the claim: "claimed" when the reward was collected. */
  async claim(objectiveKey: string): Promise<string | undefined> {
    return (
      await GatewayClient.request<{ status?: string } | undefined>(
        `/v1/quests/${encodeURIComponent(objectiveKey)}/claim`,
        "POST",
      )
    )?.status;
  },

  referrals(): Promise<ReferralSummary> {
    return GatewayClient.get<ReferralSummary>("/v1/referrals");
  },
};
