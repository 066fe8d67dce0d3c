import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { categoryOptions, useCategoryFilter } from "./useCategoryFilter";

type Item = { name: string; tags: string[] };
const tagsOf = (i: Item) => i.tags;
const upper = (k: string) => k.toUpperCase();
const items: Item[] = [
  { name: "a", tags: ["web", "code"] },
  { name: "b", tags: ["web", "web"] },
  { name: "c", tags: ["Data"] },
];

describe("category filter", () => {
  it("counts each item once per category and sorts the categories by key", () => {
    expect(categoryOptions(items, tagsOf, upper)).toEqual([
      { key: "code", label: "CODE", count: 1 },
      { key: "Data", label: "DATA", count: 1 },
      { key: "web", label: "WEB", count: 2 },
    ]);
  });

  it("filters by the chosen category and goes back to all when the search drops it", () => {
    const { result, rerender } = renderHook(({ list }) => useCategoryFilter(list, tagsOf, upper), {
      initialProps: { list: items },
    });
    act(() => result.current.choose("code"));
    expect(result.current.rows.map((i) => i.name)).toEqual(["a"]);
    rerender({ list: items.slice(1) });
    expect(result.current.chosen).toBeNull();
    expect(result.current.rows.map((i) => i.name)).toEqual(["b", "c"]);
    // Brought back by a later search, the category is not chosen again.
    rerender({ list: items });
    expect(result.current.chosen).toBeNull();
  });
});
