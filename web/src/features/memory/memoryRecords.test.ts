import { describe, expect, it } from "vitest";
import { toAgentNotes, toLearningNotes, toMessages, toSessions } from "./memoryRecords";

describe("memory answers as the page draws them", () => {
  it.each([undefined, null, "text", 7, { sessions: [] }])("an answer that is no list (%j) lists nothing", (raw) => {
    expect(toSessions(raw, 15)).toEqual([]);
    expect(toMessages(raw, 200)).toEqual([]);
    expect(toLearningNotes(raw, 200)).toEqual([]);
    expect(toAgentNotes(raw, 50)).toEqual([]);
  });

  it("keeps no more than asked for, drops sessions without an id, and gives every field its type", () => {
    const sessions = toSessions(
      [
        { session_id: "a", message_count: "4", updated_at: 5, last_user_msg: "", match_snippet: ["x"] },
        { message_count: 2 },
        "not a record",
        { session_id: "b", message_count: 2, updated_at: "2025-03-05T09:00:00Z", last_user_msg: "hi" },
        { session_id: "c" },
      ],
      2,
    );
    expect(sessions).toEqual([
      { session_id: "a", message_count: 0, updated_at: "", last_user_msg: null, match_snippet: null },
    ]);
    expect(toSessions([{ session_id: "a" }, { session_id: "b", last_user_msg: "hi" }], 15)[1].last_user_msg).toBe("hi");
  });

  it("names a message without an id by its place and reads a missing token count as none", () => {
    expect(
      toMessages(
        [
          { role: "user", content: 3, run_id: "r" },
          { message_id: "m2", token_count: 7 },
        ],
        200,
      ),
    ).toEqual([
      { message_id: "#0", run_id: "r", role: "user", content: "", token_count: null, created_at: "" },
      { message_id: "m2", run_id: "", role: "", content: "", token_count: 7, created_at: "" },
    ]);
  });

  it("keeps only text tags and a numeric importance", () => {
    const [note] = toLearningNotes(
      [{ note_id: "n", category: "fact", importance: "5", tags: ["a", 1, null, "b"] }],
      200,
    );
    expect(note).toMatchObject({ note_id: "n", category: "fact", importance: 0, tags: ["a", "b"] });
  });
});
