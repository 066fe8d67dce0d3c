import { useEffect, type RefObject } from "react";

/**
 * While `active`, calls `onOutside` for a mouse press anywhere outside the element of `ref` (menus and
 * pop-ups close this way). The listener exists only while active.
 */
export function useOutsidePress(ref: RefObject<HTMLElement | null>, active: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onOutside();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [ref, active, onOutside]);
}
