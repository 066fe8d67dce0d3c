import { describe, expect, it } from "vitest";
import { skillsApi } from "./skills";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("skillsApi against the stand-in gateway", () => {
  it("reads the skill library manifest", async () => {
    const skills = await skillsApi.manifest();
    expect(skills[0]).toEqual({
      name: "pdf-summarizer",
      description: "Summarises PDF documents into key points.",
      version: "1.0.0",
      size: 2048,
      updated_at: expect.any(String),
    });
    expect(await standin().lastRequest()).toMatchObject({ method: "GET", path: "/v1/skills/manifest" });
  });

  it("treats a missing skills list as empty", async () => {
    await standin().fault({ path: "/v1/skills/manifest", status: 200, body: "{}", contentType: "application/json" });
    expect(await skillsApi.manifest()).toEqual([]);
  });
});
