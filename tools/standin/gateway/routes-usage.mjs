// The account's figures and plain services: usage and credits, the model list, voice transcription and
// the telemetry batches.
import { fail } from "../shared/http.mjs";
import { parseJsonBody } from "./http.mjs";

export const usageRoutes = [
  {
    method: "GET",
    path: "/v1/usage/budget",
    auth: true,
    handler({ gw }) {
      const { plan_name, credits_limit, monthly_credits_used } = gw.state.budget;
      const remaining = credits_limit === null ? 0 : Math.max(0, credits_limit - monthly_credits_used);
      return {
        json: {
          plan_name,
          credits_limit,
          monthly_credits_used,
          monthly_credits_remaining: remaining,
          credits_exhausted: credits_limit !== null && remaining <= 0,
        },
      };
    },
  },
  {
    method: "GET",
    path: "/v1/usage/credits",
    auth: true,
    handler: ({ gw }) => ({ json: { credit_balance: gw.state.creditBalance } }),
  },
  {
    method: "GET",
    path: "/v1/models",
    auth: true,
    handler: ({ gw }) => ({ json: { object: "list", data: gw.state.models } }),
  },
  {
    method: "POST",
    path: "/v1/voice/transcribe",
    auth: true,
    handler({ body, query }) {
      if (body.length === 0) fail(400, "No audio received");
      const language = query.get("language");
      return { json: { text: `  This is the stand-in transcript${language ? ` (${language})` : ""}.  ` } };
    },
  },
  {
    method: "POST",
    path: "/v1/events",
    auth: true,
    handler({ gw, body }) {
      const batch = parseJsonBody(body);
      if (!Array.isArray(batch.events)) fail(422, "events must be a list");
      gw.state.events.push(batch);
      return { status: 202, json: { accepted: batch.events.length } };
    },
  },
];
