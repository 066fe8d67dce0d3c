import { describe, expect, it } from "vitest";
import { filesApi } from "./files";
import { withStandinGateway } from "../gateway/standinGateway.testkit";

const standin = withStandinGateway();

describe("filesApi against the stand-in gateway", () => {
  it("lists the shared files", async () => {
    const [file] = await filesApi.list();
    expect(file).toMatchObject({ filename: "weekly-report.md", content_type: "text/markdown", created_by: "agent" });
    expect(file.file_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(await standin().lastRequest()).toMatchObject({ method: "GET", path: "/v1/files" });
  });

  it("removes a file", async () => {
    const [file] = await filesApi.list();
    await filesApi.remove(file.file_id);
    expect(await standin().lastRequest()).toMatchObject({
      method: "DELETE",
      path: `/v1/files/${file.file_id}`,
      body: "",
    });
    expect((await filesApi.list()).map((f) => f.file_id)).not.toContain(file.file_id);
  });
});
