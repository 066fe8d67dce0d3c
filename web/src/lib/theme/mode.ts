// The theme rule shared with the page document's inline script (index.html), which repeats it before the
// first paint: keep the storage key, the class names and the colours the same in both places.

import { THEME_KEY } from "../settings/keys";

export type ThemeMode = "system" | "light" | "dark";
export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = THEME_KEY;
export const THEME_COLORS: Record<Theme, string> = { dark: "#1e1e1e", light: "#ffffff" };
export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

const MODES: readonly string[] = ["system", "light", "dark"];

// The stored mode; anything else, nothing stored, or storage that cannot be read means "system", so a
// locked-down storage never stops the front-end from starting.
export function readMode(): ThemeMode {
  let stored: string | null;
  try {
    stored = window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return "system";
  }
  return stored !== null && MODES.includes(stored) ? (stored as ThemeMode) : "system";
}

export function systemTheme(): Theme {
  return window.matchMedia?.(DARK_SCHEME_QUERY).matches ? "dark" : "light";
}

export function resolveTheme(mode: ThemeMode): Theme {
  return mode === "system" ? systemTheme() : mode;
}
