import { GatewayClient } from "../gateway/client";
import { field, firstOfEach, optionalText, readList, text, type RawRecord } from "./readRecord";
import type { Connector } from "./types";
import { pathSegment } from "./pathSegment";

function readConnector(r: RawRecord): Connector | null {
  const name = text(r.name);
  if (name === "") return null;
  return {
    name,
    display_name: text(r.display_name),
    description: text(r.description),
    category: text(r.category),
    auth_kind: text(r.auth_kind),
    status: text(r.status),
  };
}

/** Connector services, all on the connector gateway. */
export const connectorsApi = {
  /** Each connector once, by name. */
  async list(): Promise<Connector[]> {
    const raw = await GatewayClient.get("/v1/connectors", "mcp");
    return firstOfEach(readList(raw, "connectors", readConnector), (c) => c.name);
  },

  /** The consent page to open, or undefined when the connector needed no consent. */
  async enable(name: string): Promise<string | undefined> {
    const answer = await GatewayClient.request(`/v1/connectors/${pathSegment(name)}/enable`, "POST", undefined, "mcp");
    return optionalText(field(answer, "authorize_url")) ?? undefined;
  },

  async disable(name: string): Promise<void> {
    await GatewayClient.request(`/v1/connectors/${pathSegment(name)}/disable`, "POST", undefined, "mcp");
  },
};
