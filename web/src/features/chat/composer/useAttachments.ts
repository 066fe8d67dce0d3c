import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { AttachmentRef } from "../../../lib/api/types";
import type { MessageAttachment } from "../../../lib/agents/connection";
import { listenDragDrop, type DragDropEvent } from "../../../lib/desktop/dragDrop";
import { pickFiles, readFileBytes } from "../../../lib/desktop/files";
import { uploadFile } from "../../../lib/files/fileTransfer";
import { useLatest } from "../../../components/useLatest";
import { errorText } from "../../../lib/format/errorText";
import { baseName, contentTypeFor, newLocalId } from "./attachments";

// The files attached to the next message: paths for a local agent, which reads them itself; uploads to
// the gateway's file store for a remote agent, started as soon as a file is added.

export const ATTACH_DIALOG_TITLE = "Attach files to send to the agent";
const UPLOAD_FAILED = "upload failed";

export interface PendingUpload {
  localId: string;
  filename: string;
  size: number;
  status: "uploading" | "ready" | "error";
  ref?: AttachmentRef;
  error?: string;
}

/** Whether a drag position (device pixels) falls on the element's box, edges included. */
function isInside(position: { x: number; y: number } | undefined, box: DOMRect | undefined): boolean {
  if (!position || !box) return false;
  const ratio = window.devicePixelRatio || 1;
  const x = position.x / ratio;
  const y = position.y / ratio;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

interface AttachmentsInput {
  /** Whether the agent is remote now; read when files are added, so a drop follows the current rule. */
  remote: boolean;
  /** The composer's box, the target of drops. */
  dropTarget: RefObject<HTMLElement | null>;
  /** Called after files were added (the composer focuses its text area). */
  onAdded(): void;
}

export function useAttachments({ remote, dropTarget, onAdded }: AttachmentsInput) {
  const [paths, setPaths] = useState<string[]>([]);
  const [uploads, setUploads] = useState<PendingUpload[]>([]);
  const [dragOver, setDragOver] = useState(false);
  const mounted = useRef(true);

  const startUpload = async (path: string) => {
    const localId = newLocalId();
    const filename = baseName(path);
    // An entry removed meanwhile is not brought back: the change finds nothing to change.
    const change = (patch: Partial<PendingUpload>) =>
      setUploads((list) => list.map((u) => (u.localId === localId ? { ...u, ...patch } : u)));
    setUploads((list) => [...list, { localId, filename, size: 0, status: "uploading" }]);
    try {
      const bytes = await readFileBytes(path);
      change({ size: bytes.length });
      const ref = await uploadFile({ name: filename, type: contentTypeFor(filename), size: bytes.length, bytes });
      change({ status: "ready", ref });
    } catch (e) {
      change({ status: "error", error: errorText(e, UPLOAD_FAILED) });
    }
  };

  const addFiles = (list: string[]) => {
    if (remote) {
      list.forEach((p) => void startUpload(p));
    } else {
      setPaths((current) => {
        const next = [...current];
        for (const p of list) if (p && !next.includes(p)) next.push(p);
        return next;
      });
    }
    onAdded();
  };

  // `addFiles` as it is now, for the drag-and-drop subscription made once and a dialog answered later:
  // files follow the rule and the callback of when they arrive.
  const addLatest = useLatest(addFiles);

  useEffect(() => {
    mounted.current = true;
    let stop: (() => void) | null = null;
    let gone = false;
    listenDragDrop((e: DragDropEvent) => {
      const inside = () => isInside(e.position, dropTarget.current?.getBoundingClientRect());
      if (e.kind === "over") setDragOver(inside());
      else if (e.kind === "drop") {
        setDragOver(false);
        if (inside() && e.paths.length > 0) addLatest.current(e.paths);
      } else setDragOver(false);
    }).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {
        // Without drag and drop the dialog still attaches files.
      },
    );
    return () => {
      mounted.current = false;
      gone = true;
      stop?.();
    };
  }, [dropTarget, addLatest]);

  const openDialog = async () => {
    try {
      const chosen = await pickFiles(ATTACH_DIALOG_TITLE);
      if (chosen.length > 0 && mounted.current) addLatest.current(chosen);
    } catch {
      // A dialog that fails to open leaves the composer as it was.
    }
  };

  /** What goes with the message: the paths, and the uploads that are ready. */
  const outgoing = useMemo<MessageAttachment[]>(
    () => [
      ...paths.map((path) => ({ path })),
      ...uploads.flatMap((u) => (u.status === "ready" && u.ref ? [u.ref] : [])),
    ],
    [paths, uploads],
  );

  return {
    paths,
    uploads,
    dragOver,
    outgoing,
    uploading: uploads.some((u) => u.status === "uploading"),
    openDialog,
    removePath: (path: string) => setPaths((list) => list.filter((p) => p !== path)),
    removeUpload: (localId: string) => setUploads((list) => list.filter((u) => u.localId !== localId)),
    /** After a send: every path and every upload goes, those in error included. */
    clear: () => {
      setPaths([]);
      setUploads([]);
    },
  };
}
