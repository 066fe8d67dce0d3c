import { describe, expect, it } from "vitest";
import { initialsOf, paletteColour } from "./initials";
import { countOf, humanise, shortCount, starsOf } from "./labels";

describe("initials and palette colour", () => {
  it.each([
    ["Web Search!", "WS"],
    ["a", "A"],
    ["?!…", "?"],
    ["", "?"],
    ["  pdf-summarizer  tool extra", "PS"],
    ["élan vital", "ÉV"],
    ["3d printer", "3P"],
  ])("%j gives %s", (label, initials) => expect(initialsOf(label)).toBe(initials));

  it("hashes the key's UTF-16 units with 31 modulo 2^32 into the nine-colour palette", () => {
    // Reference values worked out with exact integers.
    expect(paletteColour("")).toBe("#4ec9b0");
    expect(paletteColour("a")).toBe("#d7ba7d");
    expect(paletteColour("github")).toBe("#ce9178");
    expect(paletteColour("Zideve AI — a long key to overflow 32 bits")).toBe("#4fc1ff");
  });
});

describe("shared labels", () => {
  it.each([
    [999, "999"],
    [1000, "1.0k"],
    [15320, "15.3k"],
    [2500000, "2500.0k"],
  ])("install count %i reads %s", (n, text) => expect(shortCount(n)).toBe(text));

  it.each([
    [4.5, "★★★★★"],
    [4.4, "★★★★☆"],
    [0, "☆☆☆☆☆"],
    [5, "★★★★★"],
  ])("rating %d draws %s", (rating, stars) => expect(starsOf(rating)).toBe(stars));

  it("humanises tags and counts with a plural unless one", () => {
    expect(humanise("data-analysis")).toBe("Data analysis");
    expect(humanise("")).toBe("");
    expect([countOf(1, "role"), countOf(12, "role"), countOf(0, "app")]).toEqual(["1 role", "12 roles", "0 apps"]);
  });
});
