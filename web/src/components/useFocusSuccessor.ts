import { useCallback, useLayoutEffect, useRef } from "react";

/**
 * For controls that go once used (a card's answer buttons): when the element given `controls` leaves the
 * page while it holds the focus, the element given `successor` (what shows in their place, such as the
 * answer's outcome) takes the focus once drawn, so that it stays where the user was rather than falling
 * to the page's body. A successor that is not a control needs tabIndex -1.
 */
export function useFocusSuccessor() {
  const lost = useRef(false);
  const shown = useRef<HTMLElement | null>(null);
  const successor = useCallback((node: HTMLElement | null) => {
    shown.current = node;
  }, []);
  // A ref's cleanup runs as its element is taken off the page, while it still holds the focus.
  const controls = useCallback((node: HTMLElement | null) => {
    if (node === null) return undefined;
    return () => {
      lost.current = node.contains(document.activeElement);
    };
  }, []);
  useLayoutEffect(() => {
    if (!lost.current) return;
    lost.current = false;
    shown.current?.focus();
  });
  return { controls, successor };
}
