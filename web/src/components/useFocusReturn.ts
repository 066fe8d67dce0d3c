import { useLayoutEffect, useState, type RefObject } from "react";

/**
 * When the element of `box` goes away, gives the focus back to the control that had it when the element
 * first showed (the button that opened a dialog or a panel) — as long as the focus was inside the element
 * or nowhere by then, and that control is still on the page.
 */
export function useFocusReturn(box: RefObject<HTMLElement | null>): void {
  // Read while the element is first drawn, before a child's autoFocus moves the focus.
  const [opener] = useState(() => document.activeElement);
  useLayoutEffect(() => {
    const root = box.current;
    return () => {
      const active = document.activeElement;
      const lost = active === null || active === document.body || (root?.contains(active) ?? false);
      if (lost && opener instanceof HTMLElement && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, [box, opener]);
}
