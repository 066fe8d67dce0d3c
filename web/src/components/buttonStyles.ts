// Class names of the dialogs' and pages' buttons, so every page draws them alike.

const BASE =
  "rounded-md px-3 py-1.5 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50";

export const PRIMARY_BUTTON = `${BASE} bg-accent text-fg-on-accent hover:bg-accent-hover`;
export const SECONDARY_BUTTON = `${BASE} border border-line text-fg hover:bg-surface-hover`;
export const DANGER_BUTTON = `${BASE} bg-danger-strong text-fg-on-accent hover:bg-danger-hover`;
