import type { MemorySession } from "../../lib/api/types";
import { messagesTitle } from "./texts";

// How the Memory page writes times and long texts.

const dateTime = new Intl.DateTimeFormat(undefined, {
  month: "short",
  day: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
});

/** A stored time in the user's locale ("Mar 5, 09:07:31"); a time that does not parse is shown as it came. */
export function formatMemoryTime(value: string): string {
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? value : dateTime.format(ms);
}

/** The text's first `max` characters and "…" when it is longer; whole otherwise. */
export function cutText(text: string, max: number): { shown: string; cut: boolean } {
  const chars = Array.from(text);
  return chars.length > max ? { shown: `${chars.slice(0, max).join("")}…`, cut: true } : { shown: text, cut: false };
}

/** The matching excerpt of a search, else the last thing the user asked, else how many messages it holds. */
export function sessionTitle(session: MemorySession): string {
  return session.match_snippet || session.last_user_msg || messagesTitle(session.message_count);
}
