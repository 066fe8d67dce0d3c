import { agentsApi } from "../api/agents";
import type { AgentQuota } from "../api/types";

/**
 * What a remote start needs first. Within the plan's free allowance it goes ahead; at or over it the user
 * confirms the cost (`quota`); when the allowance could not be checked the user confirms too (`quota`
 * null), since the start may be paid.
 */
export type RemoteStartCheck = { confirm: false } | { confirm: true; quota: AgentQuota | null };

const isCount = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** Asks the cloud service how many remote agents run against the plan's free allowance. */
export async function checkRemoteQuota(): Promise<RemoteStartCheck> {
  let quota: AgentQuota;
  try {
    quota = await agentsApi.quota();
  } catch {
    return { confirm: true, quota: null };
  }
  const { running_remote_count: running, remote_agents_limit: limit, credits_per_hour: cost } = quota ?? {};
  // An answer without its numbers tells nothing about the allowance: ask as for a failed check.
  if (!isCount(running) || !isCount(limit) || !isCount(cost)) return { confirm: true, quota: null };
  return running >= limit ? { confirm: true, quota } : { confirm: false };
}
