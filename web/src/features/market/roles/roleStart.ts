import { useAgentsStore } from "../../../lib/agents/agentsStore";
import type { AgentQuota, CatalogItem } from "../../../lib/api/types";
import { ensureRemoteConnection } from "../../../lib/agents/remoteConnection";
import { checkRemoteQuota } from "../../../lib/agents/remoteQuota";
import { usePanelStore } from "../../../lib/agents/panelStore";

/**
 * Starts a new remote agent wearing the role: created in the cloud with the role's id, run, connected
 * and opened in the chat panel. Nothing is rolled back on failure: a created agent stays in the list.
 */
export async function startRoleAgent(item: CatalogItem): Promise<void> {
  const agents = useAgentsStore.getState();
  const created = await agents.create("remote", item.display_name || item.name, item.id);
  await agents.runRemote(created.id);
  ensureRemoteConnection(created.id);
  const current = useAgentsStore.getState().agents.find((a) => a.id === created.id) ?? created;
  usePanelStore.getState().openAgentTab(current);
}

/**
 * The question before a start that may cost credits: beyond the plan's free remote agents (`quota`), or
 * when the allowance could not be checked (`quota` null).
 */
export interface QuotaPrompt {
  quota: AgentQuota | null;
}

const QUOTA_UNCHECKED =
  "Your plan's free remote agent allowance could not be checked — running it may cost credits while it's on.";

/** The question's sentence. */
export function quotaSentence({ quota }: QuotaPrompt): string {
  if (quota === null) return QUOTA_UNCHECKED;
  const limit = quota.remote_agents_limit;
  return (
    `This exceeds your plan's ${limit} free remote agent${limit === 1 ? "" : "s"} — ` +
    `running it costs ~${Math.round(quota.credits_per_hour)} credits/hour while it's on.`
  );
}

/** Asks the allowance before a start: the question to put to the user, or null when the start may go ahead. */
export async function promptBeforeStart(): Promise<QuotaPrompt | null> {
  const check = await checkRemoteQuota();
  return check.confirm ? { quota: check.quota } : null;
}
