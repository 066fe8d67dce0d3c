import { describe, expect, it } from "vitest";
import { categoryOf, groupByCategory } from "./fileCategories";
import { daysLeft, expiryBadge, formatAge, formatFileSize } from "./fileFormat";
import type { FileRecord } from "../../lib/api/types";

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const NOW = Date.parse("2026-06-15T12:00:00Z");
const at = (offset: number) => new Date(NOW + offset).toISOString();

describe("categoryOf", () => {
  it.each([
    ["report.final.PDF", "application/octet-stream", "Documents"],
    ["data", "text/csv", "Documents"],
    ["sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Spreadsheets"],
    ["budget.CSV", "text/plain", "Spreadsheets"],
    ["photo", "IMAGE/PNG", "Images"],
    ["clip", "video/mp4", "Media"],
    ["voice.m4a", "audio/mp4", "Media"],
    ["legacy", "application/vnd.ms-excel", "Spreadsheets"],
    ["bundle", "application/x-tar", "Archives"],
    ["backup.7z", "", "Archives"],
    ["feed", "application/rss+xml", "Data"],
    ["dump.sql", "", "Data"],
    ["letter", "application/msword", "Documents"],
    ["scan", "application/pdf", "Documents"],
    ["blob.bin", "application/octet-stream", "Other"],
    // A known type stays known behind an extension this page does not list.
    ["notes.weird", "text/plain", "Documents"],
    ["trailing.", "image/gif", "Images"],
    ["toString", "", "Other"],
    [".constructor", "", "Other"],
  ])("%s (%s) is in %s", (filename, content_type, category) => {
    expect(categoryOf({ filename, content_type })).toBe(category);
  });

  it("groups in category order, leaving out empty groups and keeping the list's order within one", () => {
    const file = (filename: string) => ({ filename, content_type: "" }) as FileRecord;
    const groups = groupByCategory([file("b.zip"), file("z.md"), file("a.zip"), file("p.png")]);
    expect(groups.map((g) => [g.category, g.files.map((f) => f.filename)])).toEqual([
      ["Documents", ["z.md"]],
      ["Images", ["p.png"]],
      ["Archives", ["b.zip", "a.zip"]],
    ]);
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [20_480, "20 KB"],
    [10_240, "10 KB"],
    [1_048_576, "1.0 MB"],
    [15_728_640, "15 MB"],
    [1_073_741_824, "1.0 GB"],
    [5 * 1024 ** 4, "5120 GB"],
  ])("%d bytes: %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("formatAge", () => {
  it.each([
    [-20_000, "just now"],
    [-29_000, "just now"],
    [-31_000, "1m ago"],
    [-59 * 60_000, "59m ago"],
    [-60 * 60_000, "1h ago"],
    [-23 * HOUR, "23h ago"],
    [-24 * HOUR, "1d ago"],
    [-29 * DAY, "29d ago"],
  ])("%d ms ago: %s", (offset, text) => {
    expect(formatAge(at(offset), NOW)).toBe(text);
  });

  it("shows the local date from 30 days on, and nothing for an unreadable time", () => {
    expect(formatAge(at(-30 * DAY), NOW)).toBe(new Date(NOW - 30 * DAY).toLocaleDateString());
    expect(formatAge("not a time", NOW)).toBe("");
  });
});

describe("days left and the expiry badge", () => {
  it.each([
    [0.2 * DAY, 1, { kind: "soon", days: 1 }],
    [7 * DAY, 7, { kind: "soon", days: 7 }],
    [7 * DAY + HOUR, 8, null],
    [29 * DAY, 29, null],
    [-HOUR, 0, { kind: "expired" }],
    [-3 * DAY, -3, { kind: "expired" }],
  ])("%d ms to go: %d days", (offset, days, badge) => {
    expect(daysLeft(at(offset), NOW)).toBe(days);
    expect(expiryBadge(daysLeft(at(offset), NOW))).toEqual(badge);
  });

  it("shows no badge for an unreadable expiry", () => {
    expect(expiryBadge(daysLeft("soon", NOW))).toBeNull();
  });
});
