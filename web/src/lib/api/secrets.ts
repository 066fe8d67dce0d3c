import { GatewayClient } from "../gateway/client";
import type { SecretSummary } from "./types";

/** Service credentials kept by the gateway; values never come back. */
export const secretsApi = {
  async list(): Promise<SecretSummary[]> {
    return (await GatewayClient.get<{ secrets: SecretSummary[] }>("/v1/secrets")).secrets;
  },

  async upsert(name: string, service: string, fields: Record<string, string>): Promise<void> {
    await GatewayClient.request("/v1/secrets", "POST", { name, service, fields });
  },

  async remove(name: string): Promise<void> {
    await GatewayClient.request(`/v1/secrets/${encodeURIComponent(name)}`, "DELETE");
  },
};
