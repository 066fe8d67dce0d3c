import { listenBridge } from "./bridge";

// The web view's drag-and-drop events: files dragged over and dropped on the window.

type DragDropKind = "enter" | "over" | "drop" | "leave";

export interface DragDropEvent {
  kind: DragDropKind;
  paths: string[];
  /** Device pixels. */
  position?: { x: number; y: number };
}

const DRAG_DROP_KINDS: readonly DragDropKind[] = ["enter", "over", "drop", "leave"];

function positionOf(value: unknown): { x: number; y: number } | undefined {
  if (value === null || typeof value !== "object") return undefined;
  const { x, y } = value as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" ? { x, y } : undefined;
}

/**
 * Subscribes to the web view's drag-and-drop events; resolves to the function that ends the
 * subscription. Outside the shell there is nothing to subscribe to.
 */
export async function listenDragDrop(handler: (e: DragDropEvent) => void): Promise<() => void> {
  const results = await Promise.allSettled(
    DRAG_DROP_KINDS.map((kind) =>
      listenBridge<unknown>(`drag-drop://${kind}`, (payload) => {
        const p = (payload ?? {}) as { paths?: unknown; position?: unknown };
        const paths = Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === "string") : [];
        handler({ kind, paths, position: positionOf(p.position) });
      }),
    ),
  );
  const stops = results.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
  const failure = results.find((r) => r.status === "rejected");
  if (failure) {
    // Half a subscription is none: undo the kinds that did subscribe.
    stops.forEach((stop) => stop());
    throw (failure as PromiseRejectedResult).reason;
  }
  return () => stops.forEach((stop) => stop());
}
