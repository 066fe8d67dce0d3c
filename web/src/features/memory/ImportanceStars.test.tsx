import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ImportanceStars } from "./ImportanceStars";

describe("ImportanceStars", () => {
  it.each([
    [3, "★★★☆☆", "importance 3/5"],
    [5, "★★★★★", "importance 5/5"],
    [1, "★☆☆☆☆", "importance 1/5"],
    // Outside the record's range: drawn at the nearest end.
    [9, "★★★★★", "importance 5/5"],
    [-2, "☆☆☆☆☆", "importance 0/5"],
    [2.6, "★★★☆☆", "importance 3/5"],
    [Number.NaN, "☆☆☆☆☆", "importance 0/5"],
  ])("importance %s is drawn %s", (importance, stars, tip) => {
    render(<ImportanceStars importance={importance} />);
    expect(screen.getByTestId("importance")).toHaveTextContent(stars);
    expect(screen.getByTestId("importance")).toHaveAttribute("title", tip);
  });
});
