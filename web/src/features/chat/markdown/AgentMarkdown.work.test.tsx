import { waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderInScope } from "../chat.testkit";
import { AgentMarkdown } from "./AgentMarkdown";
import { StreamingMarkdown } from "./streamingMarkdown";

// The work an answer costs, counted where a test can see it: the characters handed to the Markdown parser,
// the characters it reads, the trees converted into elements. Each count fails when a cost that grew with
// the number of blocks, or in the square of the text's length, comes back.

vi.mock("../../../lib/desktop/commands", () => ({ openExternal: vi.fn(async () => {}), openAgentFile: vi.fn() }));

const work = vi.hoisted(() => ({ parsed: 0, conversions: 0 }));

vi.mock("mdast-util-from-markdown", async (importOriginal) => {
  const original = await importOriginal<typeof import("mdast-util-from-markdown")>();
  const parse = original.fromMarkdown as (...args: unknown[]) => ReturnType<typeof original.fromMarkdown>;
  const fromMarkdown = ((...args: unknown[]) => {
    work.parsed += String(args[0]).length;
    return parse(...args);
  }) as typeof original.fromMarkdown;
  return { ...original, fromMarkdown };
});

vi.mock("mdast-util-to-hast", async (importOriginal) => {
  const original = await importOriginal<typeof import("mdast-util-to-hast")>();
  const toHast: typeof original.toHast = (...args: Parameters<typeof original.toHast>) => {
    work.conversions++;
    return original.toHast(...args);
  };
  return { ...original, toHast };
});

beforeEach(() => Object.assign(work, { parsed: 0, conversions: 0 }));

/** Draws `text` as one answer that arrived at once, to its end. */
async function drawWhole(text: string) {
  const view = renderInScope(<AgentMarkdown content={text} />);
  await waitFor(() => expect(view.container.querySelector("[aria-busy]")).toBeNull(), { timeout: 60_000 });
  return view.container;
}

describe("runs of short blocks", () => {
  it.each([
    ["6,667 one-word paragraphs", "a\n\n".repeat(6667), "p"],
    ["5,000 setext headings", "a\n=\n".repeat(5000), "h1"],
  ])("%s are read without the parser", { timeout: 60_000 }, async (_name, text, tag) => {
    const container = await drawWhole(text);
    expect(container.querySelectorAll(tag)).toHaveLength(text.length / (tag === "p" ? 3 : 4));
    expect(work.parsed).toBeLessThan(100);
  });

  it("that arrive at once are converted into elements a group at a time", { timeout: 60_000 }, async () => {
    const container = await drawWhole("Some words.\n\n".repeat(6667));
    expect(container.querySelectorAll("p")).toHaveLength(6667);
    // Groups of 64 blocks, a group's blocks read in one or two updates of 1,024 blocks.
    expect(work.conversions).toBeLessThan(6667 / 64 + 16);
  });

  it("streamed in are each converted once they settle, and again only while open", () => {
    const { container, rerender } = renderInScope(<AgentMarkdown content="" />);
    let text = "";
    for (let i = 0; i < 300; i++) {
      text += `Paragraph *${i}* of the answer.\n\n`;
      rerender(<AgentMarkdown content={text} />);
    }
    expect(container.querySelectorAll("p")).toHaveLength(300);
    expect(work.conversions).toBeLessThanOrEqual(2 * 300);
  });
});

describe("link titles", () => {
  /** How many characters the parser reads for `text`, from the string it holds. */
  function reads(text: string): number {
    const charCodeAt = vi.spyOn(String.prototype, "charCodeAt");
    new StreamingMarkdown({ budget: Infinity, step: Infinity }).update(text);
    const count = charCodeAt.mock.calls.length;
    charCodeAt.mockRestore();
    return count;
  }

  // Each `](` opens a title that never closes: the parser searched the rest of the paragraph for its end
  // at each, reading characters in the square of the text's length.
  it.each(["[ (](", '[a](b "', "[a](b '"])("that never close are searched for once: %s", (unit) => {
    const [single, double] = [1000, 2000].map((n) => reads(unit.repeat(n)));
    expect(double / single).toBeLessThan(2.2);
  });
});
