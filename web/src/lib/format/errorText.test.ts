import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

describe("errorText", () => {
  it.each([
    ["an error's message", new Error("boom"), "boom"],
    ["a subclass's message", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["a platform error's message", new DOMException("Permission denied", "NotAllowedError"), "Permission denied"],
    ["a thrown text", "plain words", "plain words"],
    ["another value's text form", 42, "42"],
    ["an error without a message", new Error(""), "fallback"],
    ["a thrown null", null, "fallback"],
    ["nothing at all", undefined, "fallback"],
    ["an empty text", "", "fallback"],
  ])("gives %s", (_case, thrown, expected) => {
    expect(errorText(thrown, "fallback")).toBe(expected);
  });

  it("falls back to an empty text when none is given", () => {
    expect(errorText(new Error(""))).toBe("");
  });
});
