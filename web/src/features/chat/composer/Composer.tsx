import { useCallback, useRef, useState, type KeyboardEvent } from "react";
import { FileText, Plus, Send, Square } from "lucide-react";
import { BrailleSpinner } from "../../../components/BrailleSpinner";
import { useLatest } from "../../../components/useLatest";
import { reportAgentNotRunning } from "../agentNotRunning";
import { useAgentConnection, useAgentId, useAgentRuntime } from "../chatScope";
import { MicButton } from "../dictation/MicButton";
import { useDictation } from "../dictation/useDictation";
import { slashCommandRunner } from "../slashCommands";
import { baseName } from "./attachments";
import { ComposerChip } from "./ComposerChip";
import { ComposerStatus } from "./ComposerStatus";
import { SlashSuggestionList } from "./SlashSuggestionList";
import { awaitingApproval, useStallWatchdog } from "./stallWatchdog";
import { useAttachments } from "./useAttachments";
import { useSlashSuggestions } from "./useSlashSuggestions";

export const DROP_HINT = "Drop files to attach";
export const PLACEHOLDER_BUSY = "Zideve AI is responding…";
export const PLACEHOLDER_DICTATING = "Listening… speak now";
export const PLACEHOLDER_READY = "Ask anything… or type / for commands";
export const PLACEHOLDER_OFFLINE = "Connect to Zideve AI daemon… (or type /help)";
const MAX_TEXTAREA_PX = 120;

/** The input row of a chat: text, attachments, slash suggestions, dictation, Send and Stop. */
export function Composer() {
  const agentId = useAgentId();
  const connection = useAgentConnection();
  const activeRunId = useAgentRuntime((rt) => rt.activeRunId);
  const status = useAgentRuntime((rt) => rt.status);
  const runPhase = useAgentRuntime((rt) => rt.runPhase);
  const waitingForUser = useAgentRuntime((rt) => awaitingApproval(rt.messages, rt.activeRunId));

  const [text, setText] = useState("");
  const area = useRef<HTMLTextAreaElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const focus = useCallback(() => area.current?.focus(), []);

  const remote = connection?.kind === "remote";
  const attachments = useAttachments({ remote, dropTarget: root, onAdded: focus });
  const { stalled, clear: clearStall } = useStallWatchdog({ agentId, activeRunId, waitingForUser });

  const fitHeight = () => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, MAX_TEXTAREA_PX)}px`;
  };
  const resetHeight = () => {
    if (area.current) area.current.style.height = "auto";
  };

  const putText = (value: string) => {
    setText(value);
    fitHeight();
  };
  const slash = useSlashSuggestions(putText, focus);
  // What the user types may open or narrow the list of slash commands.
  const changeText = (value: string) => {
    putText(value);
    slash.update(value);
  };

  // Dictated text is measured once it is drawn.
  const textRef = useLatest(text);
  const dictation = useDictation(
    () => textRef.current,
    (dictated) => {
      setText(dictated);
      requestAnimationFrame(fitHeight);
    },
  );

  const running = activeRunId !== null;
  const busy = running && !stalled;
  const isSlash = text.startsWith("/");
  const trimmed = text.trim();
  const something = trimmed !== "" || attachments.outgoing.length > 0;
  const canSend = !running && status === "connected" && !attachments.uploading && something;
  // A message for an agent that is down is not sent, but it is not ignored either: the chat says why (and
  // starts a local agent), by Send as by Enter, as the note after a stop tells the user to do.
  const reportsDown = !running && status !== "connected" && something;
  const inputLocked = busy && !isSlash;

  const clearInput = () => {
    setText("");
    resetHeight();
    slash.close();
  };

  const send = async () => {
    if (trimmed.startsWith("/")) {
      // The text the dictation extends is gone: nothing it still hears may bring it back.
      dictation.discard();
      clearInput();
      await slashCommandRunner(agentId)(trimmed);
      return;
    }
    if (!canSend || !connection) {
      // The message stays here.
      if (reportsDown) void reportAgentNotRunning(agentId);
      return;
    }
    dictation.discard();
    connection.sendMessage(trimmed, attachments.outgoing);
    attachments.clear();
    clearInput();
  };

  const stop = () => {
    connection?.sendCancel();
    clearStall();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (slash.onKeyDown(e)) return;
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const placeholder =
    status !== "connected"
      ? PLACEHOLDER_OFFLINE
      : busy
        ? PLACEHOLDER_BUSY
        : dictation.listening
          ? PLACEHOLDER_DICTATING
          : PLACEHOLDER_READY;

  return (
    <div ref={root} className="relative border-t border-line bg-surface p-2" data-testid="composer">
      {attachments.dragOver && (
        <div className="pointer-events-none absolute inset-0 z-20 flex items-center justify-center rounded border-2 border-dashed border-accent bg-accent/10 text-sm text-accent">
          {DROP_HINT}
        </div>
      )}

      <SlashSuggestionList suggestions={slash.suggestions} highlighted={slash.highlighted} onPick={slash.complete} />
      <ComposerStatus stalled={stalled} running={running} runPhase={runPhase} />

      {attachments.uploads.length > 0 && (
        <div className="mb-1.5 flex flex-wrap gap-1">
          {attachments.uploads.map((u) => (
            <ComposerChip
              key={u.localId}
              icon={
                u.status === "uploading" ? (
                  <BrailleSpinner className="text-fg-muted" />
                ) : u.status === "error" ? (
                  <span>⚠</span>
                ) : (
                  <FileText size={11} className="shrink-0" />
                )
              }
              name={u.filename}
              title={u.error ?? u.filename}
              size={u.size}
              failed={u.status === "error"}
              onRemove={() => attachments.removeUpload(u.localId)}
            />
          ))}
        </div>
      )}

      {attachments.paths.length > 0 && (
        <div className="mb-1.5 flex flex-wrap gap-1">
          {attachments.paths.map((p) => (
            <ComposerChip
              key={p}
              icon={<FileText size={11} className="shrink-0" />}
              name={baseName(p)}
              title={p}
              onRemove={() => attachments.removePath(p)}
            />
          ))}
        </div>
      )}

      <div className="flex items-end gap-1.5">
        <button
          type="button"
          title="Attach files"
          aria-label="Attach files"
          disabled={inputLocked}
          onClick={() => void attachments.openDialog()}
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
          onChange={(e) => changeText(e.target.value)}
          onKeyDown={onKeyDown}
          className={`max-h-[120px] min-h-9 flex-1 resize-none overflow-y-auto rounded border border-line bg-surface-input px-2 py-1.5 text-sm text-fg focus:ring-1 disabled:opacity-60 ${
            isSlash ? "focus:ring-cat-teal" : "focus:ring-accent"
          }`}
        />
        {dictation.supported && !busy && <MicButton dictation={dictation} />}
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
            disabled={!(canSend || isSlash || reportsDown)}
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
