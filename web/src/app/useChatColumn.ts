import { useState, type MouseEvent as ReactMouseEvent } from "react";

export const CHAT_PANEL_MIN_WIDTH = 280;
/** The page column keeps at least this width however wide the chat column is (see AppRoot's layout). */
export const PAGE_MIN_WIDTH = 320;
const MAX_SHARE = 0.9;

function maxPanelWidth(innerWidth: number): number {
  return Math.max(CHAT_PANEL_MIN_WIDTH, Math.round(innerWidth * MAX_SHARE));
}

function clampPanelWidth(width: number, innerWidth: number): number {
  return Math.min(maxPanelWidth(innerWidth), Math.max(CHAT_PANEL_MIN_WIDTH, width));
}

/** The chat column's width and the handle's press handler; moving the pointer left widens the column. */
export function useChatColumn() {
  const [width, setWidth] = useState(() => Math.round((window.innerWidth * 2) / 3));
  const [dragging, setDragging] = useState(false);

  const onHandleMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    // The column may be drawn narrower than its width when the window is too small for it: the drag
    // starts from what is shown and stops where the page column would go below its minimum, so moving
    // back always moves the handle at once.
    const column = e.currentTarget.parentElement?.getBoundingClientRect();
    const page = e.currentTarget.parentElement?.previousElementSibling?.getBoundingClientRect();
    const laidOut = column !== undefined && column.width > 0 && page !== undefined;
    const startWidth = laidOut ? Math.round(column.width) : width;
    const room = laidOut ? startWidth + page.width - PAGE_MIN_WIDTH : Infinity;
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    setDragging(true);

    const onMove = (m: MouseEvent) =>
      setWidth(
        Math.min(
          Math.max(room, CHAT_PANEL_MIN_WIDTH),
          clampPanelWidth(startWidth + (startX - m.clientX), window.innerWidth),
        ),
      );
    const onUp = () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      setDragging(false);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
  };

  return { width, dragging, onHandleMouseDown };
}
