import { describe, expect, it } from "vitest";
import { groupColours, groupDescription, toolsetColour } from "./toolsetStyles";

describe("toolset styles", () => {
  it.each([
    ["file", { edge: "cat-teal", name: "cat-teal", chip: "cat-teal" }, "Filesystem read/write/search"],
    ["utility", { edge: "fg-muted", name: "fg-muted", chip: "fg-muted" }, "General helpers"],
    ["service:github", { edge: "cat-cyan", name: "cat-cyan", chip: "cat-cyan" }, "Proxied through the gateway"],
    ["terminal", { edge: "line", name: "fg-muted", chip: "fg" }, "Miscellaneous tools"],
    ["gateway", { edge: "line", name: "fg-muted", chip: "fg" }, "Miscellaneous tools"],
    // Names a daemon might send that happen to be properties of every object.
    ["constructor", { edge: "line", name: "fg-muted", chip: "fg" }, "Miscellaneous tools"],
    ["__proto__", { edge: "line", name: "fg-muted", chip: "fg" }, "Miscellaneous tools"],
  ])("group %s", (key, colours, description) => {
    expect(groupColours(key)).toEqual(colours);
    expect(groupDescription(key)).toBe(description);
  });

  it.each([
    ["desktop", "cat-peach"],
    ["gateway", "fg-muted"],
    ["terminal", "fg-muted"],
    ["toString", "fg-muted"],
  ])("the drawer of a %s tool is drawn in %s", (toolset, colour) => {
    expect(toolsetColour(toolset)).toBe(colour);
  });
});
