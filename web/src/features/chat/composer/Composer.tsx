import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { FileText, Plus, Send, Square, X } from "lucide-react";
import type { AttachmentRef } from "../../../lib/api/types";
import { uploadFile } from "../../../lib/files/fileTransfer";
import { listenDragDrop, type DragDropEvent } from "../../../lib/desktop/dragDrop";
import { pickFiles, readFileBytes } from "../../../lib/desktop/files";
import { formatBytes } from "../../../lib/format/bytes";
import { BrailleSpinner } from "../../../components/BrailleSpinner";
import { errorText } from "../../../lib/format/errorText";
import { useAgentConnection, useAgentId, useAgentRuntime } from "../chatScope";
import { matchSlashCommands, slashCommandRunner, type SlashCommand } from "../slashCommands";
import { baseName, buildLocalMessage, contentTypeFor, newLocalId } from "./attachments";
import { awaitingApproval, useStallWatchdog } from "./stallWatchdog";

export const ATTACH_DIALOG_TITLE = "Attach files to send to the agent";
export const REMOTE_FILES_ONLY_MESSAGE = "(attached files)";
export const UPLOAD_FAILED = "upload failed";
export const STALL_WARNING = "No response for 3 minutes — session may have ended";
export const DROP_HINT = "Drop files to attach";
export const SUGGESTION_FOOTER = "↑↓ navigate · Tab to complete · Esc to dismiss";
export const PLACEHOLDER_BUSY = "Zideve AI is responding…";
export const PLACEHOLDER_READY = "Ask anything… or type / for commands";
export const PLACEHOLDER_OFFLINE = "Connect to Zideve AI daemon… (or type /help)";
const PHASE_LABELS: Record<string, string> = {
  thinking: "Evaluating…",
  tool: "Running…",
  responding: "Processing…",
};
const MAX_TEXTAREA_PX = 120;

export interface PendingUpload {
  localId: string;
  filename: string;
  size: number;
  status: "uploading" | "ready" | "error";
  ref?: AttachmentRef;
  error?: string;
}

function RemoveButton({ onClick }: { onClick(): void }) {
  return (
    <button type="button" title="Remove attachment" className="shrink-0 hover:text-danger" onClick={onClick}>
      <X size={11} />
    </button>
  );
}

/** The input row of a chat: text, attachments, slash suggestions, Send and Stop. */
export function Composer() {
  const agentId = useAgentId();
  const connection = useAgentConnection();
  const activeRunId = useAgentRuntime((rt) => rt.activeRunId);
  const status = useAgentRuntime((rt) => rt.status);
  const runPhase = useAgentRuntime((rt) => rt.runPhase);
  const waitingForUser = useAgentRuntime((rt) => awaitingApproval(rt.messages, rt.activeRunId));

  const [text, setText] = useState("");
  const [paths, setPaths] = useState<string[]>([]);
  const [uploads, setUploads] = useState<PendingUpload[]>([]);
  const [dragOver, setDragOver] = useState(false);
  const [suggestions, setSuggestions] = useState<SlashCommand[]>([]);
  const [highlighted, setHighlighted] = useState(0);
  const suppressSuggestions = useRef(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const mounted = useRef(true);

  const { stalled, clear: clearStall } = useStallWatchdog({ agentId, activeRunId, waitingForUser });

  const remote = connection?.kind === "remote";
  const running = activeRunId !== null;
  const busy = running && !stalled;
  const slash = text.startsWith("/");
  const readyRefs = uploads.flatMap((u) => (u.status === "ready" && u.ref ? [u.ref] : []));
  const trimmed = text.trim();
  const canSend =
    !running &&
    status === "connected" &&
    (remote
      ? !uploads.some((u) => u.status === "uploading") && (trimmed !== "" || readyRefs.length > 0)
      : trimmed !== "" || paths.length > 0);
  const inputLocked = busy && !slash;

  // The remote/local rule and the upload list as they are now, for callbacks that outlive a render.
  const latest = useRef({ remote });
  latest.current = { remote };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const resetHeight = () => {
    if (area.current) area.current.style.height = "auto";
  };

  const fitHeight = () => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, MAX_TEXTAREA_PX)}px`;
  };

  const startUpload = async (path: string) => {
    const localId = newLocalId();
    const filename = baseName(path);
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
    if (latest.current.remote) {
      list.forEach((p) => void startUpload(p));
    } else {
      setPaths((current) => {
        const next = [...current];
        for (const p of list) if (p && !next.includes(p)) next.push(p);
        return next;
      });
    }
    area.current?.focus();
  };
  const addFilesRef = useRef(addFiles);
  addFilesRef.current = addFiles;

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    const inside = (e: DragDropEvent) => {
      const rect = root.current?.getBoundingClientRect();
      if (!rect || !e.position) return false;
      const ratio = window.devicePixelRatio || 1;
      const x = e.position.x / ratio;
      const y = e.position.y / ratio;
      return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    };
    listenDragDrop((e) => {
      if (e.kind === "over") setDragOver(inside(e));
      else if (e.kind === "drop") {
        setDragOver(false);
        if (inside(e) && e.paths.length > 0) addFilesRef.current(e.paths);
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
      gone = true;
      stop?.();
    };
  }, []);

  const openDialog = async () => {
    try {
      const chosen = await pickFiles(ATTACH_DIALOG_TITLE);
      if (chosen.length > 0 && mounted.current) addFiles(chosen);
    } catch {
      // A dialog that fails to open leaves the composer as it was.
    }
  };

  const onTextChange = (value: string) => {
    setText(value);
    fitHeight();
    if (suppressSuggestions.current) {
      suppressSuggestions.current = false;
      return;
    }
    setSuggestions(matchSlashCommands(value));
    setHighlighted(0);
  };

  const complete = (command: SlashCommand) => {
    suppressSuggestions.current = true;
    onTextChange(command.args ? `${command.name} ` : command.name);
    setSuggestions([]);
    area.current?.focus();
  };

  const clearInput = () => {
    setText("");
    resetHeight();
    setSuggestions([]);
  };

  const send = async () => {
    if (trimmed.startsWith("/")) {
      clearInput();
      await slashCommandRunner(agentId)(trimmed);
      return;
    }
    if (!canSend || !connection) return;
    if (remote) {
      if (trimmed === "" && readyRefs.length === 0) return;
      connection.sendMessage(trimmed || REMOTE_FILES_ONLY_MESSAGE, readyRefs.length > 0 ? readyRefs : undefined);
      setUploads([]);
      clearInput();
      return;
    }
    const message = buildLocalMessage(trimmed, paths);
    if (!message) return;
    connection.sendMessage(message);
    setPaths([]);
    clearInput();
  };

  const stop = () => {
    connection?.sendCancel();
    clearStall();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (suggestions.length > 0) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const step = e.key === "ArrowDown" ? 1 : -1;
        setHighlighted((h) => (h + step + suggestions.length) % suggestions.length);
        return;
      }
      if (e.key === "Tab") {
        e.preventDefault();
        complete(suggestions[highlighted]);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setSuggestions([]);
        return;
      }
    }
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const placeholder = status === "connected" ? (busy ? PLACEHOLDER_BUSY : PLACEHOLDER_READY) : PLACEHOLDER_OFFLINE;
  const showStatus = stalled || (running && runPhase !== "idle");

  return (
    <div ref={root} className="relative border-t border-line bg-surface p-2" data-testid="composer">
      {dragOver && (
        <div className="pointer-events-none absolute inset-0 z-20 flex items-center justify-center rounded border-2 border-dashed border-accent bg-accent/10 text-sm text-accent">
          {DROP_HINT}
        </div>
      )}

      {suggestions.length > 0 && (
        <div
          className="absolute bottom-full left-0 right-0 z-10 border border-line bg-surface-raised text-xs shadow-lg"
          role="listbox"
        >
          {suggestions.map((c, i) => (
            <div
              key={c.name}
              role="option"
              aria-selected={i === highlighted}
              className={`flex cursor-pointer items-center gap-2 px-2 py-1 ${i === highlighted ? "bg-surface-selected" : ""}`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => complete(c)}
            >
              <span className="font-mono text-cat-teal">{c.name}</span>
              {c.args && <span className="text-fg-muted">{c.args}</span>}
              <span className="truncate text-fg-muted">{c.description}</span>
            </div>
          ))}
          <div className="border-t border-line px-2 py-1 text-[10px] text-fg-faint">{SUGGESTION_FOOTER}</div>
        </div>
      )}

      {showStatus && (
        <div className="mb-1.5 text-xs" data-testid="composer-status">
          {stalled ? (
            <div className="rounded bg-danger-bg-subtle px-2 py-1 text-danger">⚠ {STALL_WARNING}</div>
          ) : (
            <div className="flex items-center gap-1.5 text-fg-muted">
              <span className="flex gap-0.5">
                {[0, 150, 300].map((delay) => (
                  <span
                    key={delay}
                    className="h-1 w-1 animate-pulse rounded-full bg-cat-teal"
                    style={{ animationDelay: `${delay}ms` }}
                  />
                ))}
              </span>
              {PHASE_LABELS[runPhase] ?? "Working…"}
            </div>
          )}
        </div>
      )}

      {uploads.length > 0 && (
        <div className="mb-1.5 flex flex-wrap gap-1">
          {uploads.map((u) => (
            <span
              key={u.localId}
              title={u.error ?? u.filename}
              data-testid="upload-chip"
              className={`flex max-w-[220px] items-center gap-1 rounded border px-1.5 py-0.5 text-[11px] ${
                u.status === "error" ? "border-danger text-danger" : "border-line text-fg"
              }`}
            >
              {u.status === "uploading" && <BrailleSpinner className="text-fg-muted" />}
              {u.status === "error" && <span>⚠</span>}
              {u.status === "ready" && <FileText size={11} className="shrink-0" />}
              <span className="truncate">{u.filename}</span>
              {u.size > 0 && <span className="shrink-0 text-fg-subtle">{formatBytes(u.size)}</span>}
              <RemoveButton onClick={() => setUploads((list) => list.filter((x) => x.localId !== u.localId))} />
            </span>
          ))}
        </div>
      )}

      {paths.length > 0 && (
        <div className="mb-1.5 flex flex-wrap gap-1">
          {paths.map((p) => (
            <span
              key={p}
              title={p}
              data-testid="path-chip"
              className="flex max-w-[220px] items-center gap-1 rounded border border-line px-1.5 py-0.5 text-[11px]"
            >
              <FileText size={11} className="shrink-0" />
              <span className="truncate">{baseName(p)}</span>
              <RemoveButton onClick={() => setPaths((list) => list.filter((x) => x !== p))} />
            </span>
          ))}
        </div>
      )}

      <div className="flex items-end gap-1.5">
        <button
          type="button"
          title="Attach files"
          aria-label="Attach files"
          disabled={inputLocked}
          onClick={() => void openDialog()}
          className="flex h-9 w-9 shrink-0 items-center justify-center rounded text-fg-muted hover:bg-surface-hover hover:text-fg disabled:opacity-40"
        >
          <Plus size={18} />
        </button>
        <textarea
          ref={area}
          rows={1}
          value={text}
          disabled={inputLocked}
          placeholder={placeholder}
          onChange={(e) => onTextChange(e.target.value)}
          onKeyDown={onKeyDown}
          className={`max-h-[120px] min-h-9 flex-1 resize-none overflow-y-auto rounded border border-line bg-surface-input px-2 py-1.5 text-sm text-fg outline-none focus:ring-1 disabled:opacity-60 ${
            slash ? "focus:ring-cat-teal" : "focus:ring-accent"
          }`}
        />
        {busy ? (
          <button
            type="button"
            title="Stop (cancel run)"
            aria-label="Stop"
            onClick={stop}
            className="flex h-9 w-9 shrink-0 items-center justify-center rounded bg-danger-bg text-danger hover:bg-danger-bg-hover"
          >
            <Square size={14} fill="currentColor" />
          </button>
        ) : (
          <button
            type="button"
            title="Send (Enter)"
            aria-label="Send"
            disabled={!(canSend || slash)}
            onClick={() => void send()}
            className="flex h-9 w-9 shrink-0 items-center justify-center rounded bg-accent text-fg-on-accent hover:bg-accent-hover disabled:opacity-40"
          >
            <Send size={16} />
          </button>
        )}
      </div>
    </div>
  );
}
