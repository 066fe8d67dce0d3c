import { describe, expect, it } from "vitest";
import { formatRelativeTime, formatTaskTime } from "./taskTime";

const NOW = Date.parse("2026-06-10T12:00:00Z");
const at = (offsetMs: number) => new Date(NOW + offsetMs).toISOString();
const S = 1000;
const M = 60 * S;
const H = 60 * M;

describe("formatTaskTime", () => {
  it.each([null, undefined, "", "not a time"])("writes %s as a dash", (value) => {
    expect(formatTaskTime(value)).toBe("—");
  });

  it("writes the short month, the day and a two-digit hour and minute, without year or seconds", () => {
    // A local time (no zone), so the expectation holds in any time zone of the test machine.
    const text = formatTaskTime("2026-03-05T09:07:42");
    expect(text).toMatch(/Mar/);
    expect(text).toMatch(/\b5\b/);
    expect(text).toMatch(/09:07/);
    expect(text).not.toMatch(/2026|42/);
  });
});

describe("formatRelativeTime", () => {
  it.each([
    ["no value", null, "—"],
    ["30 s ahead", at(30 * S), "in <1 min"],
    ["exactly now (counted as ahead)", at(0), "in <1 min"],
    ["30 s ago", at(-30 * S), "just now"],
    ["90 s ahead, rounded half up", at(90 * S), "in 2m"],
    ["90 s ago", at(-90 * S), "2m ago"],
    ["59 min 30 s ahead, rounded to the next step", at(59 * M + 30 * S), "in 60m"],
    ["an hour ahead", at(H), "in 1h"],
    ["5 h ago", at(-5 * H), "5h ago"],
    ["23 h 40 min ahead", at(23 * H + 40 * M), "in 24h"],
  ])("%s reads %s", (_, value, text) => {
    expect(formatRelativeTime(value, NOW)).toBe(text);
  });

  it.each([
    ["3 days ahead", at(3 * 24 * H)],
    ["a day ago", at(-24 * H)],
  ])("%s shows the date and time", (_, value) => {
    expect(formatRelativeTime(value, NOW)).toBe(formatTaskTime(value));
    expect(formatRelativeTime(value, NOW)).toMatch(/Jun/);
  });
});
