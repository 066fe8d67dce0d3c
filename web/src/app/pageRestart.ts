import { useAgentsStore } from "../lib/agents/agentsStore";
import { usePanelStore } from "../lib/agents/panelStore";
import { runDriverFor } from "../lib/agents/runDriver";
import { useAgentRuntimeStore } from "../lib/agents/runtimeStore";
import { HELD_CHATS_KEY } from "../lib/settings/keys";
import { readLocalAgentId } from "../lib/settings/storedKeys";

// When the page's process ends abnormally the shell loads the page again, with `restarted` in its address
// ("crashed", or "memory" for the memory limit). Everything the page held in memory went with the old
// process: the conversations and any answer being written. A small record of the chats it held (no text,
// only whose they were and whether an answer was coming) is kept in session storage, which the web view
// holds outside the page's process, so that the new page can say what was lost. The note goes into the
// local agent's chat, which the start-up opens.

const RESTARTED_PARAM = "restarted";
/** A record longer than this is not ours. */
const MAX_HELD_CHATS = 100;

export interface HeldChat {
  label: string;
  answering: boolean;
}

function labelOf(agentId: string): string {
  return (
    usePanelStore.getState().agentTabs.find((a) => a.id === agentId)?.label ??
    useAgentsStore.getState().agents.find((a) => a.id === agentId)?.label ??
    agentId
  );
}

/** The chats the page holds now, in the store's order. */
function heldChats(): HeldChat[] {
  return Object.entries(useAgentRuntimeStore.getState().runtimes)
    .filter(([, rt]) => rt.messages.length > 0)
    .map(([agentId, rt]) => ({ label: labelOf(agentId), answering: rt.activeRunId !== null }));
}

function readHeldChats(): HeldChat[] | null {
  try {
    const value: unknown = JSON.parse(sessionStorage.getItem(HELD_CHATS_KEY) ?? "null");
    if (!Array.isArray(value) || value.length > MAX_HELD_CHATS) return null;
    const chats = value.filter(
      (c): c is HeldChat =>
        typeof c === "object" && c !== null && typeof c.label === "string" && typeof c.answering === "boolean",
    );
    return chats.length === value.length ? chats : null;
  } catch {
    return null;
  }
}

/** Keeps the record up to date, writing only when it changes; answers the function that stops it. */
export function recordHeldChats(): () => void {
  let written: string | null = null;
  const write = () => {
    const text = JSON.stringify(heldChats());
    if (text === written) return;
    written = text;
    try {
      sessionStorage.setItem(HELD_CHATS_KEY, text);
    } catch {
      // A page loaded again then says less about what was lost.
    }
  };
  write();
  return useAgentRuntimeStore.subscribe(write);
}

/** Reads the shell's mark and takes it out of the address, so that it is heard once. */
function takeRestartMark(): string | null {
  let url: URL;
  try {
    url = new URL(window.location.href);
  } catch {
    return null;
  }
  const mark = url.searchParams.get(RESTARTED_PARAM);
  if (mark === null) return null;
  url.searchParams.delete(RESTARTED_PARAM);
  window.history.replaceState(window.history.state, "", url.toString());
  return mark;
}

export const PAGE_CRASHED = "The page stopped unexpectedly and was loaded again.";
export const PAGE_OUT_OF_MEMORY = "The page ran out of memory and was loaded again.";
export const NOTHING_LOST = "No conversation was open.";
export const UNKNOWN_LOSS = "The conversations it showed were lost, with any answer that was being written.";

/** What the new page says: why it was loaded again and what was lost with the old one. */
export function restartNote(mark: string, lost: readonly HeldChat[] | null): string {
  const head = mark === "memory" ? PAGE_OUT_OF_MEMORY : PAGE_CRASHED;
  if (lost === null) return `${head} ${UNKNOWN_LOSS}`;
  if (lost.length === 0) return `${head} ${NOTHING_LOST}`;
  const chats = lost.map(
    (c) => `the conversation with ${c.label}${c.answering ? ", and the answer it was writing" : ""}`,
  );
  return `${head} Lost with it: ${chats.join("; ")}.`;
}

/**
 * Run once as the page starts, before the record is written afresh: when the shell loaded the page again
 * after its process ended, the local agent's chat says so and names what was lost.
 */
export function notePageRestart(): void {
  const mark = takeRestartMark();
  if (mark === null) return;
  const agentId = readLocalAgentId();
  if (agentId !== null) runDriverFor(agentId).addNote(restartNote(mark, readHeldChats()));
}
