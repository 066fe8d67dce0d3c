import { describe, expect, it } from "vitest";
import { buildLocalMessage } from "./localMessage";

describe("buildLocalMessage", () => {
  it("lists two paths under the text with the plural", () => {
    expect(buildLocalMessage("  Summarise ", ["/a/one.txt", "/b/two.txt"]).split("\n")).toEqual([
      "Summarise",
      "",
      "Attached files (read with your file tools as needed):",
      "- /a/one.txt",
      "- /b/two.txt",
    ]);
  });

  it("gives the block alone, singular, when there is no text", () => {
    expect(buildLocalMessage("   ", ["/a/one.txt"])).toBe(
      "Attached file (read with your file tools as needed):\n- /a/one.txt",
    );
  });

  it("gives the trimmed text when nothing is attached", () => {
    expect(buildLocalMessage("  hi \n", [])).toBe("hi");
  });
});
