export const PAGE_LABEL_USAGE = "Usage & credits";
export const ACCOUNT_LABEL = "Account";
export const ACCOUNT_TIP_SIGNED_IN = "Account — usage, credits and sign-out";
export const ACCOUNT_TIP_SIGNED_OUT = "Not signed in — click to sign in";
export const DAEMON_TIP_PREFIX = "Daemon: ";
export const CHECK_FOR_UPDATES = "Check for updates";

const UPDATE_LABELS = {
  idle: "",
  checking: "Checking…",
  uptodate: "Up to date",
  available: "Update available",
  ready: "Restarting…",
  error: "Check failed",
} as const;

/** The update road's phase as the Account menu words it. */
export function updateLabel(phase: keyof typeof UPDATE_LABELS | "downloading", progress: number): string {
  return phase === "downloading" ? `Downloading… ${progress}%` : UPDATE_LABELS[phase];
}
