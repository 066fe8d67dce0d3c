import { describe, expect, it } from "vitest";
import { catalogApi } from "./catalog";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("catalogApi against the stand-in gateway", () => {
  it.each([
    [
      "skills",
      "/v1/catalog/skills",
      ["pdf-summarizer", "git-helper", "meeting-notes", "csv-analyst", "rename-screenshots"],
    ],
    ["services", "/v1/catalog/services", ["fetch", "web-search", "playwright", "sqlite", "knowledge-graph"]],
    ["roles", "/v1/catalog/roles", ["researcher", "editor", "data-analyst", "support-agent", "code-reviewer"]],
  ] as const)("lists %s", async (op, path, names) => {
    const items = await catalogApi[op]();
    expect(items.map((i) => i.name)).toEqual(names);
    expect(await standin().lastRequest()).toMatchObject({ method: "GET", path });
  });

  it("offers a download address that serves the package without a token", async () => {
    const [skill] = await catalogApi.skills();
    const res = await fetch(skill.download_url!);
    expect(res.status).toBe(200);
    expect(await res.text()).toContain("name: pdf-summarizer");
  });

  it("treats a missing items list as empty", async () => {
    await standin().fault({ path: "/v1/catalog/roles", status: 200, body: "{}", contentType: "application/json" });
    expect(await catalogApi.roles()).toEqual([]);
  });

  it("enables a service with its catalog id and disables it by installation id", async () => {
    await catalogApi.enableService("cat-svc-fetch");
    expect(await standin().lastRequest()).toMatchObject({
      method: "POST",
      path: "/v1/catalog/installed",
      body: '{"catalog_item_id":"cat-svc-fetch"}',
    });
    const installed = await catalogApi.installed();
    expect(installed.map((i) => i.catalog_item_id)).toEqual(["cat-svc-search", "cat-svc-fetch"]);

    await catalogApi.disableService(installed[0].id);
    expect(await standin().lastRequest()).toMatchObject({
      method: "DELETE",
      path: `/v1/catalog/installed/${installed[0].id}`,
      body: "",
    });
    expect((await catalogApi.installed()).map((i) => i.catalog_item_id)).toEqual(["cat-svc-fetch"]);
  });
});
