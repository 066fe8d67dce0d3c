import { GatewayClient } from "../gateway/client";
import type { SkillManifestEntry } from "./types";

/** The user's skill library. */
export const skillsApi = {
  async manifest(): Promise<SkillManifestEntry[]> {
    return (await GatewayClient.get<{ skills?: SkillManifestEntry[] }>("/v1/skills/manifest")).skills ?? [];
  },
};
