import { describe, expect, it } from "vitest";
import { secretsApi } from "./secrets";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("secretsApi against the stand-in gateway", () => {
  it("lists secret names and field names, never values", async () => {
    expect((await secretsApi.list())[0]).toEqual({ name: "github", field_names: ["GITHUB_TOKEN"] });
    expect(await standin().lastRequest()).toMatchObject({ method: "GET", path: "/v1/secrets" });
  });

  it("stores a secret with its keys in order", async () => {
    await secretsApi.upsert("acme/prod", "acme", { user: "me", key: "k-1" });
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: "/v1/secrets",
      body: '{"name":"acme/prod","service":"acme","fields":{"user":"me","key":"k-1"}}',
    });
    expect(await secretsApi.list()).toContainEqual({ name: "acme/prod", field_names: ["user", "key"] });
  });

  it("deletes a secret whose name holds a slash at an encoded path", async () => {
    await secretsApi.upsert("acme/prod", "acme", { key: "k" });
    await secretsApi.remove("acme/prod");
    expect(await standin().lastRequest()).toMatchObject({ method: "DELETE", path: "/v1/secrets/acme%2Fprod" });
    expect((await secretsApi.list()).map((s) => s.name)).not.toContain("acme/prod");
  });
});
