import { createContext, useContext, useLayoutEffect, useEffect, useRef, type RefObject } from "react";

/** How close to its end a list still counts as showing its newest line. */
const AT_BOTTOM_SLACK_PX = 24;

function atBottom(el: HTMLElement): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= AT_BOTTOM_SLACK_PX;
}

/**
 * Keeps a list that shows its newest line showing it when the list changes size (the window or the
 * chat column resized): otherwise the newest lines slide out of view. A list the user scrolled up stays
 * where the user left it.
 */
export function useStayAtBottomOnResize(list: RefObject<HTMLElement | null>, bottom: RefObject<HTMLElement | null>) {
  const pinned = useRef(true);

  useEffect(() => {
    const el = list.current;
    if (el === null || typeof ResizeObserver === "undefined") return;
    const onScroll = () => {
      pinned.current = atBottom(el);
    };
    el.addEventListener("scroll", onScroll, { passive: true });
    const observer = new ResizeObserver(() => {
      if (pinned.current && !atBottom(el)) bottom.current?.scrollIntoView?.({ behavior: "auto", block: "end" });
    });
    observer.observe(el);
    return () => {
      el.removeEventListener("scroll", onScroll);
      observer.disconnect();
    };
  }, [list, bottom]);
}

/**
 * How a view inside the conversation says that it grew without the messages changing: a long answer is
 * drawn over several frames after its text arrived, and the list follows it to its end as it follows a
 * streamed piece of text.
 */
const ContentGrowth = createContext<(() => void) | null>(null);

export const ContentGrowthProvider = ContentGrowth.Provider;

/** Tells the conversation, after each drawing with a new `drawn`, that its content may have grown. */
export function useReportGrowth(drawn: unknown) {
  const grew = useContext(ContentGrowth);
  useLayoutEffect(() => grew?.(), [grew, drawn]);
}
