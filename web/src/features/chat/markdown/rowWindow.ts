import { useCallback, useState, type RefObject } from "react";

// A table of thousands of rows cost the window seconds to lay out (WebKit: about 2 s for 5,000 rows of
// three short cells), though its box shows some twenty at a time. A table that long draws only the rows
// near its view: a first few, which tell at the first scroll how tall a row is, then the ones the box
// shows and some beyond, with empty space for the rest so the scroll bar reads as for the whole table.

/** Tables with more data rows than this draw only the rows near their view. */
export const WINDOWED_FROM_ROWS = 200;
/** Rows drawn until the first scroll, which measures how tall one is. */
const SAMPLE_ROWS = 40;
/** Rows drawn beyond each edge of the view. */
const OVERSCAN_ROWS = 16;
/** Until measured, and where nothing measures (no layout): a row of one line of 12-pixel text. */
const FALLBACK_ROW_PX = 26;

export interface RowWindow {
  /** The rows to draw: from `first` to before `last`. */
  first: number;
  last: number;
  /** Empty space in pixels before the first drawn row and after the last. */
  before: number;
  after: number;
  /** For the box's scroll events, while only some rows are drawn. */
  onScroll?: () => void;
}

/**
 * Which of `count` rows a scrolling box shows when it holds more than `WINDOWED_FROM_ROWS`; all of them
 * otherwise. `rows` is the element whose children are the drawn rows, in order. The first rows drawn tell,
 * at the first scroll, how tall a row is (`onMeasured` is told then, to measure what else it needs).
 */
export function useRowWindow(
  count: number,
  box: RefObject<HTMLElement | null>,
  rows: RefObject<HTMLElement | null>,
  onMeasured?: () => void,
): RowWindow {
  const windowed = count > WINDOWED_FROM_ROWS;
  const [rowHeight, setRowHeight] = useState<number | null>(null);
  const [shown, setShown] = useState({ first: 0, view: 0 });

  const onScroll = useCallback(() => {
    const el = box.current;
    if (!el) return;
    let height = rowHeight;
    if (height === null) {
      const drawn = [...(rows.current?.children ?? [])].filter((row) => !row.hasAttribute("aria-hidden"));
      const total = drawn.reduce((sum, row) => sum + row.getBoundingClientRect().height, 0);
      height = total > 0 ? total / drawn.length : FALLBACK_ROW_PX;
      onMeasured?.();
      setRowHeight(height);
    }
    setShown({ first: Math.max(0, Math.floor(el.scrollTop / height) - OVERSCAN_ROWS), view: el.clientHeight });
  }, [box, rows, rowHeight, onMeasured]);

  if (!windowed) return { first: 0, last: count, before: 0, after: 0 };
  const height = rowHeight ?? FALLBACK_ROW_PX;
  const first = rowHeight === null ? 0 : Math.min(shown.first, count - 1);
  const drawn = rowHeight === null ? SAMPLE_ROWS : Math.ceil(shown.view / height) + 2 * OVERSCAN_ROWS;
  const last = Math.min(count, first + drawn);
  return { first, last, before: first * height, after: (count - last) * height, onScroll };
}
