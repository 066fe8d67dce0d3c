import { describe, expect, it } from "vitest";
import { clipResult, formatDuration, prettyArguments, summariseArguments, toolDisplayName } from "./toolText";

describe("toolDisplayName", () => {
  it.each([
    ["get_current_time", "Get time"],
    ["read_file_content", "Read file"],
    ["browser_take_screenshot", "Browser Take Screenshot"],
    ["browser_navigate", "Browser Navigate"],
    ["toString", "ToString"],
  ])("%s reads %s", (name, label) => expect(toolDisplayName(name)).toBe(label));
});

describe("formatDuration", () => {
  it.each([
    [undefined, ""],
    [-1, ""],
    [0, "0.0s"],
    [4200, "4.2s"],
    [59900, "59.9s"],
    [60000, "1m 0s"],
    [125000, "2m 5s"],
    [125999, "2m 5s"],
  ])("%s ms reads %j", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("summariseArguments", () => {
  it.each([
    [undefined, ""],
    ["", ""],
    ['{"path":"/tmp/a.txt","limit":3}', "/tmp/a.txt"],
    ['{"recursive":true,"depth":3}', "3"],
    ['{"query":"  ","n":7}', "7"],
    ["  not json  ", "not json"],
    ["[1,2]", "[1,2]"],
    ['{"flag":true}', '{"flag":true}'],
    [JSON.stringify({ q: "a".repeat(40) }), `${"a".repeat(30)}…`],
  ])("%j summarises to %j", (args, summary) => expect(summariseArguments(args)).toBe(summary));
});

describe("argument and result texts", () => {
  it("pretty-prints JSON and leaves other text alone", () => {
    expect(prettyArguments('{"a":1}')).toBe('{\n  "a": 1\n}');
    expect(prettyArguments("plain")).toBe("plain");
  });

  it("cuts results longer than 800 characters", () => {
    expect(clipResult("x".repeat(1000))).toBe(`${"x".repeat(800)}…`);
    expect(clipResult("x".repeat(800))).toBe("x".repeat(800));
  });
});
