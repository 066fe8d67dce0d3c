import { GatewayClient } from "../gateway/client";
import type { Agent, AgentQuota, AgentType } from "./types";

/** The user's agents as the cloud service knows them. */
export const agentsApi = {
  list(): Promise<Agent[]> {
    return GatewayClient.get<Agent[]>("/v1/agents");
  },

  /** `catalog_role_id` is sent only when a role is given. */
  create(type: AgentType, label: string, catalogRoleId?: string): Promise<Agent> {
    const body = catalogRoleId ? { type, label, catalog_role_id: catalogRoleId } : { type, label };
    return GatewayClient.request<Agent>("/v1/agents", "POST", body);
  },

  async remove(id: string): Promise<void> {
    await GatewayClient.request(`/v1/agents/${id}`, "DELETE");
  },

  run(id: string): Promise<Agent> {
    return GatewayClient.request<Agent>(`/v1/agents/${id}/run`, "POST");
  },

  stop(id: string): Promise<Agent> {
    return GatewayClient.request<Agent>(`/v1/agents/${id}/stop`, "POST");
  },

  quota(): Promise<AgentQuota> {
    return GatewayClient.get<AgentQuota>("/v1/agents/quota");
  },
};
