// Quests, daily check-ins and referrals. The service decides progress: a claim collects a completed
// objective of an open quest; a quest whose objectives are all collected is completed and opens the next.
import { fail } from "../shared/http.mjs";

const today = () => new Date().toISOString().slice(0, 10);

function findObjective(track, key) {
  for (const quest of track.quests) {
    const objective = quest.objectives.find((o) => o.key === key);
    if (objective) return { quest, objective };
  }
  return fail(404, "Objective not found");
}

export const questRoutes = [
  { method: "GET", path: "/v1/quests", auth: true, handler: ({ gw }) => ({ json: gw.state.quests }) },
  {
    method: "POST",
    path: "/v1/quests/checkin",
    auth: true,
    handler({ gw }) {
      const track = gw.state.quests;
      if (track.last_checkin_on !== today()) {
        track.checkin_streak += 1;
        track.last_checkin_on = today();
      }
      return { json: { last_checkin_on: track.last_checkin_on, checkin_streak: track.checkin_streak } };
    },
  },
  {
    method: "POST",
    path: "/v1/quests/:key/claim",
    auth: true,
    handler({ gw, params }) {
      const track = gw.state.quests;
      const { quest, objective } = findObjective(track, params.key);
      if (objective.status === "pending") fail(409, "This objective is not completed yet");
      // A locked quest keeps its rewards until it opens: the answer says what the objective still is.
      if (quest.status === "locked") return { json: { status: objective.status, reward_credits: 0 } };
      if (objective.status === "completed") {
        objective.status = "claimed";
        track.credits_available = Math.max(0, track.credits_available - objective.reward_credits);
        gw.state.creditBalance += objective.reward_credits;
      }
      if (quest.objectives.every((o) => o.status === "claimed")) {
        quest.status = "completed";
        const next = track.quests.find((q) => q.status === "locked");
        if (next) next.status = "open";
      }
      return { json: { status: "claimed", reward_credits: objective.reward_credits } };
    },
  },
  { method: "GET", path: "/v1/referrals", auth: true, handler: ({ gw }) => ({ json: gw.state.referrals }) },
];
