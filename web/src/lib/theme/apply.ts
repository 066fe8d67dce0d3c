import { invokeBridge, isDesktop } from "../desktop/bridge";
import { DARK_SCHEME_QUERY, THEME_COLORS, THEME_STORAGE_KEY, type Theme, type ThemeMode } from "./mode";

/** Stores the mode; a storage failure reaches the caller, which then changes nothing. */
export function writeMode(mode: ThemeMode): void {
  window.localStorage.setItem(THEME_STORAGE_KEY, mode);
}

/**
 * Puts the theme on the page (classes and theme colour) and, inside the shell, on the native window. In
 * "system" mode the window is told to follow the desktop rather than the theme the page resolved: the
 * page's reading of the system's preference comes from that window, so pinning it would keep the last
 * fixed choice for ever; the preference's change that follows arrives through `watchSystemTheme`.
 */
export function applyTheme(theme: Theme, mode: ThemeMode): void {
  const root = document.documentElement;
  root.classList.toggle("dark", theme === "dark");
  root.classList.toggle("light", theme === "light");
  document.querySelector('meta[name="theme-color"]:not([media])')?.setAttribute("content", THEME_COLORS[theme]);
  if (isDesktop()) {
    // The page has its theme already; a window that keeps its old frame is not worth an error.
    invokeBridge("plugin:window|set_theme", { theme: mode === "system" ? null : theme }).catch(() => {});
  }
}

/** Calls back with the system's theme at every change of its preference; answers the unsubscribe. */
export function watchSystemTheme(callback: (theme: Theme) => void): () => void {
  const query = window.matchMedia?.(DARK_SCHEME_QUERY);
  if (!query) return () => {};
  const onChange = (e: MediaQueryListEvent) => callback(e.matches ? "dark" : "light");
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
