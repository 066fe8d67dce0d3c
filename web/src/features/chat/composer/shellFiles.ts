import { invokeBridge, isDesktop, listenBridge } from "../../../lib/desktop/bridge";

// The composer's use of the shell: its file-open dialog, reading a file's bytes by path, and the web
// view's drag-and-drop events. Outside the desktop shell there are no files to pick or drop.

export const ATTACH_DIALOG_TITLE = "Attach files to send to the agent";

/** The chosen paths; empty when the dialog was cancelled. */
export async function pickFiles(): Promise<string[]> {
  if (!isDesktop()) return [];
  const answer = await invokeBridge<string | string[] | null>("plugin:dialog|open", {
    multiple: true,
    title: ATTACH_DIALOG_TITLE,
  });
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}

export async function readFileBytes(path: string): Promise<Uint8Array<ArrayBuffer>> {
  const bytes = await invokeBridge<number[]>("plugin:fs|read_file", { path });
  return new Uint8Array(bytes);
}

export type DragDropKind = "enter" | "over" | "drop" | "leave";

export interface DragDropEvent {
  kind: DragDropKind;
  paths: string[];
  /** Device pixels. */
  position?: { x: number; y: number };
}

const DRAG_DROP_KINDS: readonly DragDropKind[] = ["enter", "over", "drop", "leave"];

/**
 * Subscribes to the web view's drag-and-drop events; resolves to the function that ends the
 * subscription. Outside the shell there is nothing to subscribe to.
 */
export async function listenDragDrop(handler: (e: DragDropEvent) => void): Promise<() => void> {
  const results = await Promise.allSettled(
    DRAG_DROP_KINDS.map((kind) =>
      listenBridge<unknown>(`drag-drop://${kind}`, (payload) => {
        const p = (payload ?? {}) as { paths?: unknown; position?: { x: number; y: number } };
        const paths = Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === "string") : [];
        handler({ kind, paths, position: p.position });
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
