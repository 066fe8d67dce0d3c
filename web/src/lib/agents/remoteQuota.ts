import { agentsApi } from "../api/agents";
import type { AgentQuota } from "../api/types";

/**
 * What a remote start needs first. Within the plan's free allowance it goes ahead; at or over it the user
 * confirms the cost (`quota`); when the allowance could not be checked the user confirms too (`quota`
 * null), since the start may be paid.
 */
export type RemoteStartCheck = { confirm: false } | { confirm: true; quota: AgentQuota | null };

/** Asks the cloud service how many remote agents run against the plan's free allowance. */
export async function checkRemoteQuota(): Promise<RemoteStartCheck> {
  let quota: AgentQuota | null;
  try {
    quota = await agentsApi.quota();
  } catch {
    return { confirm: true, quota: null };
  }
  // An answer without its numbers tells nothing about the allowance: ask as for a failed check.
  if (quota === null) return { confirm: true, quota: null };
  return quota.running_remote_count >= quota.remote_agents_limit ? { confirm: true, quota } : { confirm: false };
}
