import { GatewayClient } from "../gateway/client";
import { field, firstOfEach, readList, text, texts, type RawRecord } from "./readRecord";
import type { SecretSummary } from "./types";
import { pathSegment } from "./pathSegment";

/** A stored bundle; without a name nothing could replace or delete it. */
function readSecret(r: RawRecord): SecretSummary | null {
  const name = text(r.name);
  return name === "" ? null : { name, field_names: texts(r.field_names) };
}

/** Service credentials kept by the gateway; values never come back. */
export const secretsApi = {
  /** The answer's `secrets`, each name once (absent counts as empty). */
  async list(): Promise<SecretSummary[]> {
    const raw = await GatewayClient.get("/v1/secrets");
    return firstOfEach(readList(field(raw, "secrets"), "stored credentials", readSecret), (s) => s.name);
  },

  async upsert(name: string, service: string, fields: Record<string, string>): Promise<void> {
    await GatewayClient.request("/v1/secrets", "POST", { name, service, fields });
  },

  async remove(name: string): Promise<void> {
    await GatewayClient.request(`/v1/secrets/${pathSegment(name)}`, "DELETE");
  },
};
