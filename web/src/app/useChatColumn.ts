import { useRef, useState, type MouseEvent as ReactMouseEvent } from "react";

export const CHAT_PANEL_MIN_WIDTH = 280;
const MAX_SHARE = 0.9;

export function maxPanelWidth(innerWidth: number): number {
  return Math.max(CHAT_PANEL_MIN_WIDTH, Math.round(innerWidth * MAX_SHARE));
}

export function clampPanelWidth(width: number, innerWidth: number): number {
  return Math.min(maxPanelWidth(innerWidth), Math.max(CHAT_PANEL_MIN_WIDTH, width));
}

/** The chat column's width and the handle's press handler; moving the pointer left widens the column. */
export function useChatColumn() {
  const [width, setWidth] = useState(() => Math.round((window.innerWidth * 2) / 3));
  const [dragging, setDragging] = useState(false);
  const widthRef = useRef(width);
  widthRef.current = width;

  const onHandleMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = widthRef.current;
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    setDragging(true);

    const onMove = (m: MouseEvent) => setWidth(clampPanelWidth(startWidth + (startX - m.clientX), window.innerWidth));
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
