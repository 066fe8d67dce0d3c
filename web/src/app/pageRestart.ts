import { useAgentsStore } from "../lib/agents/agentsStore";
import { usePanelStore } from "../lib/agents/panelStore";
import { runDriverFor } from "../lib/agents/runDriver";
import { useAgentRuntimeStore } from "../lib/agents/runtimeStore";
import type { AgentRuntime } from "../lib/agents/runtimeTypes";
import { firstChars } from "../lib/format/text";
import { HELD_CHATS_KEY } from "../lib/settings/keys";
import { readLocalAgentId } from "../lib/settings/storedKeys";

// When the page's process ends abnormally the shell loads the page again, with `restarted` in its address
// ("crashed", or "memory" for the memory limit). Everything the page held in memory went with the old
// process: the conversations and any answer being written. A small record of the conversations it held (no
// text, only whose they were and whether an answer was coming) is kept in session storage, which the web
// view holds outside the page's process, so that the new page can say what was lost. The note goes into the
// local agent's chat, which the start-up opens.

const RESTARTED_PARAM = "restarted";
/** The record names this many conversations and counts the rest: its size, and the note's, stay small. */
const MAX_NAMED_CHATS = 10;
/** An agent's name is cut here in the record. */
const MAX_LABEL_CHARS = 60;
/** A stored record longer than this is not one this page wrote: it is not read. */
const MAX_RECORD_CHARS = 4096;

interface HeldChat {
  label: string;
  answering: boolean;
}

/** The conversations a page held: the first few by name, and how many more. */
export interface HeldChats {
  named: HeldChat[];
  more: number;
}

function labelOf(agentId: string): string {
  return (
    usePanelStore.getState().agentTabs.find((a) => a.id === agentId)?.label ??
    useAgentsStore.getState().agents.find((a) => a.id === agentId)?.label ??
    agentId
  );
}

/** A name fit for the one-line note: on one line, cut at the record's bound. */
function shortLabel(label: string): string {
  const prefix = firstChars(label, 4 * MAX_LABEL_CHARS);
  const line = prefix.replace(/\s+/g, " ").trim();
  const cut = firstChars(line, MAX_LABEL_CHARS);
  if (cut === "") return "an agent";
  return cut === line && prefix.length === label.length ? cut : `${cut}…`;
}

/** A conversation is something the user or an agent said; the dashboard's own notes (this one among them)
 * are not. */
const isConversation = (rt: AgentRuntime) => rt.messages.some((m) => m.role === "user" || m.role === "agent");

/** The conversations the page holds now, in the store's order. */
function heldChats(): HeldChats {
  const held = Object.entries(useAgentRuntimeStore.getState().runtimes).filter(([, rt]) => isConversation(rt));
  return {
    named: held
      .slice(0, MAX_NAMED_CHATS)
      .map(([agentId, rt]) => ({ label: shortLabel(labelOf(agentId)), answering: rt.activeRunId !== null })),
    more: Math.max(0, held.length - MAX_NAMED_CHATS),
  };
}

const isHeldChat = (c: unknown): c is HeldChat =>
  typeof c === "object" &&
  c !== null &&
  typeof (c as HeldChat).label === "string" &&
  typeof (c as HeldChat).answering === "boolean";

/** The stored record, or null when there is none or it is not one this page wrote. */
function readHeldChats(): HeldChats | null {
  try {
    const text = sessionStorage.getItem(HELD_CHATS_KEY);
    if (text === null || text.length > MAX_RECORD_CHARS) return null;
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const { named, more } = value as Partial<HeldChats>;
    if (!Array.isArray(named) || named.length > MAX_NAMED_CHATS || !named.every(isHeldChat)) return null;
    if (typeof more !== "number" || !Number.isSafeInteger(more) || more < 0) return null;
    return { named: named.map((c) => ({ label: shortLabel(c.label), answering: c.answering })), more };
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
      // An old record would name the wrong conversations: without one, a page loaded again says the loss
      // in general.
      sessionStorage.removeItem(HELD_CHATS_KEY);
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
export function restartNote(mark: string, lost: HeldChats | null): string {
  const head = mark === "memory" ? PAGE_OUT_OF_MEMORY : PAGE_CRASHED;
  if (lost === null) return `${head} ${UNKNOWN_LOSS}`;
  if (lost.named.length === 0 && lost.more === 0) return `${head} ${NOTHING_LOST}`;
  const chats = lost.named.map(
    (c) => `the conversation with ${c.label}${c.answering ? ", and the answer it was writing" : ""}`,
  );
  if (lost.more > 0) chats.push(`${lost.more} other conversation${lost.more === 1 ? "" : "s"}`);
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
