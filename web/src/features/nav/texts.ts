export const PAGE_LABEL_USAGE = "Usage & credits";
export const ACCOUNT_LABEL = "Account";
export const ACCOUNT_TIP_SIGNED_IN = "Account — usage, credits and sign-out";
export const ACCOUNT_TIP_SIGNED_OUT = "Not signed in — click to sign in";
export const DAEMON_TIP_PREFIX = "Daemon: ";
