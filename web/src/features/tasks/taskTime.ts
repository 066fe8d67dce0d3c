import { IN_UNDER_A_MINUTE, JUST_NOW, NO_TIME } from "./texts";

const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

// One formatter for every card: the user's locale and time zone, no year and no seconds.
const dateTime = new Intl.DateTimeFormat(undefined, {
  month: "short",
  day: "numeric",
  hour: "2-digit",
  minute: "2-digit",
});

function parse(value: string | null | undefined): number | null {
  if (value === null || value === undefined || value === "") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

/** A task's time as "Mar 5, 09:07" in the user's locale; "—" without one (or for a time that does not parse). */
export function formatTaskTime(value: string | null | undefined): string {
  const ms = parse(value);
  return ms === null ? NO_TIME : dateTime.format(ms);
}

/** A time near now as "in 5m", "3h ago", "just now"; a day or more away as `formatTaskTime`. */
export function formatRelativeTime(value: string | null | undefined, now: number = Date.now()): string {
  const ms = parse(value);
  if (ms === null) return NO_TIME;
  const delta = ms - now;
  const away = Math.abs(delta);
  const past = delta < 0;
  if (away < MINUTE) return past ? JUST_NOW : IN_UNDER_A_MINUTE;
  const relative = (count: number, unit: string) => (past ? `${count}${unit} ago` : `in ${count}${unit}`);
  if (away < HOUR) return relative(Math.round(away / MINUTE), "m");
  if (away < DAY) return relative(Math.round(away / HOUR), "h");
  return formatTaskTime(value);
}
