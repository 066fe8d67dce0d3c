import { create } from "zustand";
import { applyTheme, watchSystemTheme, writeMode } from "./apply";
import { readMode, resolveTheme, type Theme, type ThemeMode } from "./mode";

interface ThemeState {
  mode: ThemeMode;
  theme: Theme;
  /** Remembers the mode and applies its theme; a failed storage write changes nothing. */
  setMode(mode: ThemeMode): void;
  /** Applies the current theme and follows the system while the mode is "system"; answers the stop. */
  init(): () => void;
}

const initialMode = readMode();

export const useThemeStore = create<ThemeState>()((set, get) => ({
  mode: initialMode,
  theme: resolveTheme(initialMode),
  setMode: (mode) => {
    writeMode(mode);
    const theme = resolveTheme(mode);
    applyTheme(theme, mode);
    set({ mode, theme });
  },
  init: () => {
    applyTheme(get().theme, get().mode);
    return watchSystemTheme((theme) => {
      if (get().mode !== "system") return;
      applyTheme(theme, "system");
      set({ theme });
    });
  },
}));
