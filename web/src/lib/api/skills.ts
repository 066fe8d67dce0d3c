import { GatewayClient } from "../gateway/client";
import { count, field, firstOfEach, readList, text, type RawRecord } from "./readRecord";
import type { SkillManifestEntry } from "./types";

function readEntry(r: RawRecord): SkillManifestEntry | null {
  const name = text(r.name);
  if (name === "") return null;
  return {
    name,
    description: text(r.description),
    version: text(r.version),
    size: count(r.size) ?? 0,
    updated_at: text(r.updated_at),
  };
}

/** The user's skill library. */
export const skillsApi = {
  /** The answer's `skills`, each name once (absent counts as empty). */
  async manifest(): Promise<SkillManifestEntry[]> {
    const raw = await GatewayClient.get("/v1/skills/manifest");
    return firstOfEach(readList(field(raw, "skills"), "library skills", readEntry), (s) => s.name);
  },
};
