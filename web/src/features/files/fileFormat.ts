// How the Files page writes sizes, ages and remaining lifetimes.

const UNITS = ["KB", "MB", "GB"] as const;
const MINUTE = 60_000;
const DAY = 86_400_000;

/** 1023 B, 1.5 KB, 20 KB, 1.0 MB, 15 MB; never beyond GB. One decimal below 10, whole numbers above. */
export function formatFileSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 1024) return `${Number.isFinite(bytes) ? bytes : 0} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${UNITS[unit]}`;
}

/** "just now", "5m ago", "3h ago", "12d ago", or the local date once it is 30 days or older. */
export function formatAge(createdAt: string, now: number): string {
  const created = Date.parse(createdAt);
  if (Number.isNaN(created)) return "";
  const minutes = Math.round((now - created) / MINUTE);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  if (minutes < 1440) return `${Math.round(minutes / 60)}h ago`;
  const days = Math.round(minutes / 1440);
  if (days < 30) return `${days}d ago`;
  return new Date(created).toLocaleDateString();
}

/** Whole days until the file expires, rounded up (0 or less once it has). Null for an unreadable time. */
export function daysLeft(expiresAt: string, now: number): number | null {
  const expires = Date.parse(expiresAt);
  // "+ 0" turns the -0 of a file that expired less than a day ago into 0.
  return Number.isNaN(expires) ? null : Math.ceil((expires - now) / DAY) + 0;
}

export type ExpiryBadge = { kind: "expired" } | { kind: "soon"; days: number } | null;

/** Expired at 0 days or less; a warning at 7 days or less; nothing otherwise. */
export function expiryBadge(days: number | null): ExpiryBadge {
  if (days === null) return null;
  if (days <= 0) return { kind: "expired" };
  if (days <= 7) return { kind: "soon", days };
  return null;
}
