import { describe, expect, it } from "vitest";
import { toConnectors, toInstalledServices, toLibraryEntries, toMarketItems } from "./marketRecords";

const item = (fields: Record<string, unknown>) => ({
  id: "i1",
  name: "n1",
  display_name: "N1",
  description: "d",
  type: "skill",
  rating: 4,
  install_count: 10,
  tags: ["a"],
  version: "1.0.0",
  ...fields,
});

describe("catalog records as they arrive", () => {
  it("keeps a well-formed item as it is", () => {
    const [got] = toMarketItems([item({ author: "Ann", service_scope: "remote", package_format: "bundle" })]);
    expect(got).toMatchObject({
      id: "i1",
      author: "Ann",
      rating: 4,
      service_scope: "remote",
      package_format: "bundle",
    });
  });

  it.each([
    ["missing", undefined],
    ["above five", 9],
    ["below zero", -1],
    ["not a number", "4.5"],
    ["NaN", Number.NaN],
  ])("treats a rating that is %s as absent", (_case, rating) => {
    expect(toMarketItems([item({ rating })])[0].rating).toBeNull();
  });

  it("treats a null author, null tags and odd counts as absent, never as a crash", () => {
    const [got] = toMarketItems([item({ author: null, tags: null, install_count: -3, bundled: "x", download_url: 7 })]);
    expect(got).toMatchObject({ author: null, tags: [], install_count: 0, bundled: null, download_url: null });
    expect(toMarketItems([item({ tags: ["ok", 3, null] })])[0].tags).toEqual(["ok"]);
  });

  it("drops what nothing could address: non-records, no id or name, a repeated id", () => {
    const list = [null, "x", item({ id: "" }), item({ name: 5 }), item({}), item({ display_name: "again" })];
    expect(toMarketItems(list).map((i) => i.display_name)).toEqual(["N1"]);
    expect(toMarketItems({ items: [] })).toEqual([]);
  });

  it("reads installed services, library entries and connectors the same way", () => {
    expect(toInstalledServices([{ id: "ins", catalog_item_id: "c" }, { catalog_item_id: "x" }])).toEqual([
      { id: "ins", catalog_item_id: "c" },
    ]);
    expect(toLibraryEntries([{ name: "s", size: "big", updated_at: null }, { name: "s" }])).toEqual([
      { name: "s", description: "", version: "", size: 0, updated_at: "" },
    ]);
    expect(toConnectors([{ name: "gh", display_name: "GitHub", status: 3 }, { display_name: "nameless" }])).toEqual([
      { name: "gh", display_name: "GitHub", description: "", category: "", auth_kind: "", status: "" },
    ]);
  });
});
