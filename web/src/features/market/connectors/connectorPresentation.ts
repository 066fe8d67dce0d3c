import type { Connector } from "../../../lib/api/types";

// How a connector's status, setup kind and texts are shown.

const OTHER_CATEGORY = "Other";
const DEFAULT_DESCRIPTION = "Vendor tools proxied through the gateway.";

export const categoryLabel = (c: Connector): string => c.category.trim() || OTHER_CATEGORY;
export const descriptionLabel = (c: Connector): string => c.description.trim() || DEFAULT_DESCRIPTION;

export type KnownStatus = "active" | "pending" | "revoked" | "not_connected";

/** Any status the table does not know is shown as not connected. */
export function statusOf(c: Connector): KnownStatus {
  return c.status === "active" || c.status === "pending" || c.status === "revoked" ? c.status : "not_connected";
}

export interface StatusLook {
  chip: string;
  chipTone: string;
  button: string;
  buttonTone: string;
}

export const STATUS_LOOKS: Record<KnownStatus, StatusLook> = {
  active: {
    chip: "Connected",
    chipTone: "border-success-line bg-success-bg text-success",
    button: "Connected",
    buttonTone: "border border-success-line bg-success-bg text-success hover:bg-success-bg-hover",
  },
  pending: {
    chip: "Awaiting consent",
    chipTone: "border-warn-line bg-warn-bg text-warn",
    button: "Resume",
    buttonTone: "border border-warn-line bg-warn-bg text-warn hover:bg-warn-bg-strong",
  },
  revoked: {
    chip: "Revoked",
    chipTone: "border-line text-fg-muted",
    button: "Connect",
    buttonTone: "bg-accent text-fg-on-accent hover:bg-accent-hover",
  },
  not_connected: {
    chip: "Not connected",
    chipTone: "border-line text-fg-muted",
    button: "Connect",
    buttonTone: "bg-accent text-fg-on-accent hover:bg-accent-hover",
  },
};

export interface SetupKind {
  label: string;
  bars: 1 | 2 | 3;
}

export function setupOf(c: Connector): SetupKind {
  if (c.auth_kind === "none") return { label: "Instant — no sign-in", bars: 1 };
  if (c.auth_kind === "api_key") return { label: "Needs an API key", bars: 3 };
  return { label: "One sign-in", bars: 2 };
}

/** The three points of "What to expect when you connect". */
export function expectations(c: Connector): [string, string, string] {
  const name = c.display_name;
  if (c.auth_kind === "none") {
    return [
      `${name} is a public server — there is nothing to sign in to, so it becomes available the moment you connect it.`,
      "Your agents reach it through the gateway, so no credential of yours is involved.",
      "You can disconnect at any time; its tools then disappear from your agents.",
    ];
  }
  if (c.auth_kind === "api_key") {
    return [
      `${name} authenticates with an API key you generate in your own ${name} account.`,
      "The key is encrypted per-tenant in the gateway and is never returned to any client.",
      "Key entry is not wired into this app yet — connect it from the gateway API for now.",
    ];
  }
  return [
    `We open ${name} in your browser so you can authorize Zideve AI. Nothing happens until you approve it there.`,
    "The gateway stores the resulting token server-side — the refresh token never reaches this app or your agents.",
    `Once approved, ${name}'s tools appear to every one of your agents, local and remote.`,
  ];
}
