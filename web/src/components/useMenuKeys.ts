import { useEffect, type KeyboardEvent, type RefObject } from "react";

const ITEMS = '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"]';

function itemsOf(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(ITEMS)].filter((e) => !(e as HTMLButtonElement).disabled);
}

/**
 * The keyboard of a pop-up menu: while it is open its first usable item has the focus, the arrow keys
 * (and Home, End) move between its items, Escape closes it and gives the focus back to the button that
 * opened it, and Tab closes it on the way to the next control. Answers the menu's key handler.
 */
export function useMenuKeys(
  menu: RefObject<HTMLElement | null>,
  opener: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
): (e: KeyboardEvent) => void {
  useEffect(() => {
    if (open && menu.current !== null) itemsOf(menu.current)[0]?.focus();
  }, [menu, open]);

  return (e: KeyboardEvent) => {
    if (menu.current === null) return;
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
      opener.current?.focus();
      return;
    }
    if (e.key === "Tab" || e.code === "Tab") {
      close();
      return;
    }
    const items = itemsOf(menu.current);
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next: Record<string, number> = {
      ArrowDown: (at + 1) % items.length,
      ArrowUp: (at - 1 + items.length) % items.length,
      Home: 0,
      End: items.length - 1,
    };
    if (!(e.key in next)) return;
    e.preventDefault();
    items[at === -1 && e.key === "ArrowUp" ? items.length - 1 : next[e.key]].focus();
  };
}
