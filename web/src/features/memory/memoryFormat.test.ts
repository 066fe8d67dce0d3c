import { describe, expect, it } from "vitest";
import type { MemorySession } from "../../lib/api/types";
import { cutText, formatMemoryTime, sessionTitle } from "./memoryFormat";

const session = (patch: Partial<MemorySession>): MemorySession => ({
  session_id: "s",
  message_count: 3,
  updated_at: "2025-03-05T09:07:31Z",
  last_user_msg: null,
  match_snippet: null,
  ...patch,
});

describe("memory texts", () => {
  it.each([
    ["a".repeat(280), 280, "a".repeat(280), false],
    ["a".repeat(281), 280, `${"a".repeat(280)}…`, true],
    // Characters, not UTF-16 units: an emoji is not split in two.
    ["😀😀😀", 2, "😀😀…", true],
    ["", 5, "", false],
  ])("cuts %j at %i", (text, max, shown, cut) => {
    expect(cutText(text, max)).toEqual({ shown, cut });
  });

  it.each<[Partial<MemorySession>, string]>([
    [{ match_snippet: "…the match…", last_user_msg: "asked" }, "…the match…"],
    [{ last_user_msg: "asked" }, "asked"],
    [{ last_user_msg: "" }, "3 messages"],
    [{ message_count: 1 }, "1 message"],
    [{ message_count: 0 }, "0 messages"],
  ])("titles a session %j as %j", (patch, title) => {
    expect(sessionTitle(session(patch))).toBe(title);
  });

  it("writes a time with seconds, and a time that does not parse as it came", () => {
    expect(formatMemoryTime("2025-03-05T09:07:31Z")).toMatch(/\d{2}.\d{2}.31/);
    expect(formatMemoryTime("yesterday")).toBe("yesterday");
  });
});
