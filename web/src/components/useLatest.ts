import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * A ref that holds `value` as of the last drawing, for handlers and subscriptions that outlive the render
 * that made them. It is updated once the drawing is committed, before any event can reach them.
 */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
