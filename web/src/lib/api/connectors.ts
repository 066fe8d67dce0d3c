import { GatewayClient } from "../gateway/client";
import type { Connector } from "./types";

/** Connector services, all on the connector gateway. */
export const connectorsApi = {
  list(): Promise<Connector[]> {
    return GatewayClient.get<Connector[]>("/v1/connectors", "mcp");
  },

  /** The consent page to open, or undefined when the connector needed no consent. */
  async enable(name: string): Promise<string | undefined> {
    const answer = await GatewayClient.request<{ authorize_url?: string } | undefined>(
      `/v1/connectors/${encodeURIComponent(name)}/enable`,
      "POST",
      undefined,
      "mcp",
    );
    return answer?.authorize_url || undefined;
  },

  async disable(name: string): Promise<void> {
    await GatewayClient.request(`/v1/connectors/${encodeURIComponent(name)}/disable`, "POST", undefined, "mcp");
  },
};
