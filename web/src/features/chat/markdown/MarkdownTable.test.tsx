import { act, fireEvent, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInScope } from "../chat.testkit";
import { AgentMarkdown } from "./AgentMarkdown";
import { COPIED, COPIED_MS, COPY_CSV, COPY_MARKDOWN } from "./MarkdownTable";
import { WINDOWED_FROM_ROWS } from "./rowWindow";
import { cellText, readTable, tableToCsv, tableToMarkdown, type TableCells } from "./tableExport";

vi.mock("../../../lib/desktop/commands", () => ({ openExternal: vi.fn(async () => {}), openAgentFile: vi.fn() }));

describe("a cell's plain text", () => {
  it.each<[string, ReactNode, string]>([
    ["absent", undefined, ""],
    ["a boolean", true, ""],
    ["a number", 42, "42"],
    ["a list", ["a", 1, null, "b"], "a1b"],
    [
      "nested elements",
      [
        <strong key="s">bold</strong>,
        " and ",
        <a key="a" href="x">
          <code>link</code>
        </a>,
      ],
      "bold and link",
    ],
  ])("%s", (_name, node, text) => {
    expect(cellText(node)).toBe(text);
  });
});

describe("copying a table", () => {
  const cases: [string, TableCells, string, string][] = [
    [
      "a plain table",
      {
        headers: ["Name", "Size"],
        rows: [
          ["a", "1"],
          ["b", "22"],
        ],
      },
      "| Name | Size |\n| --- | --- |\n| a | 1 |\n| b | 22 |",
      "Name,Size\r\na,1\r\nb,22",
    ],
    [
      "pipes, line breaks, commas and quotes",
      {
        headers: ["Cmd", "Note"],
        rows: [
          ["a | b", "two\n  lines "],
          ['say "hi", then go', "plain"],
        ],
      },
      '| Cmd | Note |\n| --- | --- |\n| a \\| b | two lines |\n| say "hi", then go | plain |',
      'Cmd,Note\r\na | b,"two\n  lines"\r\n"say ""hi"", then go",plain',
    ],
    [
      "rows wider than the header: one delimiter per column",
      { headers: ["A"], rows: [["1", "2", "3"], ["4"]] },
      "| A |  |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| 4 |  |  |",
      "A\r\n1,2,3\r\n4",
    ],
    [
      "a carriage return is quoted, rich cells give their text",
      { headers: [<em key="h">Key</em>, "Value"], rows: [["k", ["x\r", <b key="b">y</b>]]] },
      "| Key | Value |\n| --- | --- |\n| k | x y |",
      'Key,Value\r\nk,"x\ry"',
    ],
  ];

  it.each(cases)("%s", (_name, table, markdown, csv) => {
    expect(tableToMarkdown(table)).toBe(markdown);
    expect(tableToCsv(table)).toBe(csv);
  });

  it("reads header cells and data rows from the drawn content, skipping text between elements", () => {
    const table = readTable(
      <>
        {"\n"}
        <thead>
          <tr>
            <th>H1</th>
            {"\n"}
            <th>H2</th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>a</td>
            <td>
              <em>b</em>
            </td>
          </tr>
        </tbody>
      </>,
    );
    expect(table.headers).toEqual(["H1", "H2"]);
    expect(table.rows.map((row) => row.map(cellText))).toEqual([["a", "b"]]);
  });
});

// The chat panel's width reaches a table through a resize observer, which jsdom has not got.
let observed: { callback: ResizeObserverCallback; target: Element }[] = [];
class FakeResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    observed.push({ callback: this.callback, target });
  }
  unobserve() {}
  disconnect() {
    observed = observed.filter((o) => o.callback !== this.callback);
  }
}

function resizeTo(width: number) {
  act(() => {
    for (const o of observed) {
      o.callback([{ contentRect: { width } } as ResizeObserverEntry], o as unknown as ResizeObserver);
    }
  });
}

function markdownTable(columns: number, rows: number): string {
  const line = (cells: string[]) => `| ${cells.join(" | ")} |`;
  const headers = Array.from({ length: columns }, (_, c) => `H${c + 1}`);
  return [
    line(headers),
    line(headers.map(() => "---")),
    ...Array.from({ length: rows }, (_, r) =>
      line(headers.map((_, c) => (c === 1 ? `[r${r}](https://x.example/${r})` : `r${r}c${c}`))),
    ),
  ].join("\n");
}

describe("a table in an answer", () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    observed = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("copies itself as Markdown and as CSV, each button saying Copied for 1.5 s", async () => {
    vi.useFakeTimers();
    renderInScope(<AgentMarkdown content={"| A | B |\n| - | - |\n| 1, 2 | **x** |"} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: COPY_MARKDOWN })));
    expect(writeText).toHaveBeenLastCalledWith("| A | B |\n| --- | --- |\n| 1, 2 | x |");
    expect(screen.getByRole("button", { name: COPIED })).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: COPY_CSV })));
    expect(writeText).toHaveBeenLastCalledWith('A,B\r\n"1, 2",x');
    expect(screen.getByRole("button", { name: COPY_MARKDOWN })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(COPIED_MS - 1));
    expect(screen.getByRole("button", { name: COPIED })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("button", { name: COPIED })).toBeNull();
  });

  it("says nothing when the clipboard refuses", async () => {
    writeText.mockRejectedValue(new Error("denied"));
    renderInScope(<AgentMarkdown content={"| A |\n| - |\n| 1 |"} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: COPY_MARKDOWN })));
    expect(screen.queryByRole("button", { name: COPIED })).toBeNull();
  });

  it("offers no copy without a data row", () => {
    renderInScope(<AgentMarkdown content={"| A | B |\n| - | - |"} />);
    expect(screen.queryByRole("button", { name: COPY_MARKDOWN })).toBeNull();
  });

  it("turns into cards below 420 pixels when it has three columns, and back when widened", () => {
    renderInScope(<AgentMarkdown content={markdownTable(3, 2)} />);
    resizeTo(419);
    expect(screen.queryByRole("table")).toBeNull();
    const cards = screen.getAllByTestId("table-card");
    expect(cards).toHaveLength(2);
    expect(cards[0]).toHaveTextContent("r0c0H2r0H3r0c2");
    // Cells keep their drawn content: the link in a card is still a chat link.
    expect(within(cards[1]).getByRole("link")).toHaveAttribute("title", "https://x.example/1");
    resizeTo(420);
    expect(screen.getByRole("table")).toBeInTheDocument();
    expect(screen.queryByTestId("table-card")).toBeNull();
  });

  it("stays a table with two columns however narrow", () => {
    renderInScope(<AgentMarkdown content={markdownTable(2, 3)} />);
    resizeTo(120);
    expect(screen.getByRole("table")).toBeInTheDocument();
  });

  it.each([
    [12, false],
    [13, true],
  ])("with %i data rows scrolls in its own box: %s", (rows, long) => {
    renderInScope(<AgentMarkdown content={markdownTable(2, rows)} />);
    expect(screen.getByTestId("table-scroller").classList.contains("max-h-[380px]")).toBe(long);
    expect(screen.getByRole("table").className.includes("[&_th]:sticky")).toBe(long);
  });

  it("lets go of its observer when it goes away", () => {
    const { unmount } = renderInScope(<AgentMarkdown content={markdownTable(3, 1)} />);
    expect(observed).toHaveLength(1);
    unmount();
    expect(observed).toHaveLength(0);
  });

  describe("of thousands of rows", () => {
    const ROWS = 1000;
    // jsdom lays nothing out: a row counts as 26 pixels, the box as showing none beyond the rows drawn
    // past each edge.
    const ROW_PX = 26;
    const drawnRows = () =>
      screen.getAllByRole("row").filter((row) => row.querySelector("td") && !row.hasAttribute("aria-hidden"));
    const firstCell = (row: HTMLElement) => row.querySelector("td")!.textContent;
    const scrollTo = (box: HTMLElement, top: number) => {
      box.scrollTop = top;
      act(() => box.dispatchEvent(new Event("scroll")));
    };

    it(
      "draws only the rows near its view, tinted by their place, and moves them as the box scrolls",
      { timeout: 30_000 },
      () => {
        renderInScope(<AgentMarkdown content={markdownTable(3, ROWS)} />);
        expect(drawnRows().length).toBeLessThan(60);
        expect(firstCell(drawnRows()[0])).toBe("r0c0");
        expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual(["H1", "H2", "H3"]);

        scrollTo(screen.getByTestId("table-scroller"), 500 * ROW_PX);
        const rows = drawnRows();
        expect(rows.length).toBeLessThan(60);
        const firstIndex = Number(/^r(\d+)c0$/.exec(firstCell(rows[0])!)![1]);
        expect(firstIndex).toBeGreaterThan(450);
        expect(firstIndex).toBeLessThanOrEqual(500);
        // Every second row of the whole table is tinted, as when it is drawn whole.
        expect(rows.map((row) => row.classList.contains("bg-surface-hover/40"))).toEqual(
          rows.map((_, i) => (firstIndex + i) % 2 === 1),
        );
        // The space of the rows not drawn keeps the box as tall as the whole table.
        const spacers = screen.getByTestId("table-scroller").querySelectorAll('tr[aria-hidden="true"] td');
        expect([...spacers].map((td) => parseFloat((td as HTMLElement).style.height))).toEqual([
          firstIndex * ROW_PX,
          (ROWS - firstIndex - rows.length) * ROW_PX,
        ]);

        scrollTo(screen.getByTestId("table-scroller"), ROWS * ROW_PX);
        expect(firstCell(drawnRows().at(-1)!)).toBe(`r${ROWS - 1}c0`);
      },
    );

    it("copies every row, drawn or not", { timeout: 30_000 }, async () => {
      renderInScope(<AgentMarkdown content={markdownTable(2, ROWS)} />);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: COPY_CSV })));
      const lines = (writeText.mock.calls[0][0] as string).split("\r\n");
      expect(lines).toHaveLength(ROWS + 1);
      expect(lines.at(-1)).toBe(`r${ROWS - 1}c0,r${ROWS - 1}`);
    });

    it("as cards in a narrow chat, scrolls them in a box of its own, drawn near its view", { timeout: 30_000 }, () => {
      renderInScope(<AgentMarkdown content={markdownTable(3, ROWS)} />);
      resizeTo(300);
      const box = screen.getByTestId("table-cards");
      expect(box).toHaveClass("max-h-[380px]");
      expect(screen.getAllByTestId("table-card").length).toBeLessThan(60);
      scrollTo(box, (ROWS - 10) * ROW_PX);
      expect(screen.getAllByTestId("table-card").at(-1)).toHaveTextContent(`r${ROWS - 1}c0`);
    });

    it(`up to ${WINDOWED_FROM_ROWS} rows are drawn whole`, () => {
      renderInScope(<AgentMarkdown content={markdownTable(3, WINDOWED_FROM_ROWS)} />);
      expect(drawnRows()).toHaveLength(WINDOWED_FROM_ROWS);
      resizeTo(300);
      expect(screen.getAllByTestId("table-card")).toHaveLength(WINDOWED_FROM_ROWS);
      expect(screen.getByTestId("table-cards")).not.toHaveClass("max-h-[380px]");
    });
  });
});
