import { GatewayClient } from "../gateway/client";
import { count, field, finite, flag, oneOf, optionalText, readList, readOne, text, type RawRecord } from "./readRecord";
import type { Agent, AgentQuota, AgentType } from "./types";
import { pathSegment } from "./pathSegment";

const UNREADABLE_AGENT = "The gateway's answer holds no agent";

/** An agent, or null without an id or a known type (nothing could address or draw it). */
function readAgent(raw: RawRecord): Agent | null {
  const id = text(raw.id);
  const type = oneOf(raw.type, ["local", "remote"] as const);
  if (id === "" || type === undefined) return null;
  return {
    id,
    type,
    label: text(raw.label),
    running: flag(raw.running),
    task_count: count(raw.task_count) ?? 0,
    role_name: optionalText(raw.role_name),
  };
}

/** The agent a change answered with; an answer that holds none fails like the request. */
function answeredAgent(raw: unknown): Agent {
  const agent = readOne(raw, "agent", readAgent);
  if (agent === null) throw new Error(UNREADABLE_AGENT);
  return agent;
}

/** The user's agents as the cloud service knows them. */
export const agentsApi = {
  async list(): Promise<Agent[]> {
    return readList(await GatewayClient.get("/v1/agents"), "agents", readAgent);
  },

  /** `catalog_role_id` is sent only when a role is given. */
  async create(type: AgentType, label: string, catalogRoleId?: string): Promise<Agent> {
    const body = catalogRoleId ? { type, label, catalog_role_id: catalogRoleId } : { type, label };
    return answeredAgent(await GatewayClient.request("/v1/agents", "POST", body));
  },

  async remove(id: string): Promise<void> {
    await GatewayClient.request(`/v1/agents/${pathSegment(id)}`, "DELETE");
  },

  async run(id: string): Promise<Agent> {
    return answeredAgent(await GatewayClient.request(`/v1/agents/${pathSegment(id)}/run`, "POST"));
  },

  async stop(id: string): Promise<Agent> {
    return answeredAgent(await GatewayClient.request(`/v1/agents/${pathSegment(id)}/stop`, "POST"));
  },

  /** The allowance, or null when the answer does not hold all three figures. */
  async quota(): Promise<AgentQuota | null> {
    const raw = await GatewayClient.get("/v1/agents/quota");
    const running = finite(field(raw, "running_remote_count"));
    const limit = finite(field(raw, "remote_agents_limit"));
    const cost = finite(field(raw, "credits_per_hour"));
    if (running === null || limit === null || cost === null) return null;
    return { running_remote_count: running, remote_agents_limit: limit, credits_per_hour: cost };
  },
};
