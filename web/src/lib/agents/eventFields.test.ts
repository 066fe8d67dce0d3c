import { describe, expect, it } from "vitest";
import { argumentsText, count, text, toolOutputText } from "./eventFields";

describe("event fields", () => {
  it.each([
    { args: undefined, want: undefined },
    { args: null, want: undefined },
    { args: "", want: undefined },
    { args: {}, want: undefined },
    { args: '{"q":"x"}', want: '{"q":"x"}' },
    { args: { q: "x", n: 2 }, want: '{"q":"x","n":2}' },
    { args: ["a"], want: '["a"]' },
    { args: 7, want: "7" },
  ])("tool arguments $args read as $want", ({ args, want }) => {
    expect(argumentsText(args)).toBe(want);
  });

  it.each([
    { output: "plain", want: "plain" },
    { output: "", want: "" },
    { output: undefined, want: '""' },
    { output: null, want: '""' },
    { output: { rows: [1] }, want: '{"rows":[1]}' },
    { output: 3, want: "3" },
  ])("tool output $output reads as $want", ({ output, want }) => {
    expect(toolOutputText(output)).toBe(want);
  });

  it("takes text and numbers only of their own type", () => {
    expect([text("a"), text(1), text(undefined)]).toEqual(["a", "", ""]);
    expect([count(5), count("5"), count(undefined), count(null, 9)]).toEqual([5, 0, 0, 9]);
  });
});
