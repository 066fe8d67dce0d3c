import { vi } from "vitest";

// Stands in for the system's colour-scheme preference; only the exact query the theme rule uses matches.
export function stubSystemPreference(prefersDark: boolean) {
  const matchMedia = vi.fn((query: string) => ({
    matches: prefersDark && query === "(prefers-color-scheme: dark)",
    media: query,
    onchange: null,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  }));
  Object.defineProperty(window, "matchMedia", { configurable: true, writable: true, value: matchMedia });
  return matchMedia;
}

/** A system preference that the test switches; every change reaches the listeners of the dark query. */
export function switchableSystemPreference(prefersDark: boolean) {
  const listeners = new Set<(e: { matches: boolean }) => void>();
  let dark = prefersDark;
  const matchMedia = vi.fn((query: string) => {
    const tracked = query === "(prefers-color-scheme: dark)";
    return {
      get matches() {
        return tracked && dark;
      },
      media: query,
      onchange: null,
      addEventListener: (_: string, l: (e: { matches: boolean }) => void) => tracked && listeners.add(l),
      removeEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.delete(l),
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    };
  });
  Object.defineProperty(window, "matchMedia", { configurable: true, writable: true, value: matchMedia });
  return {
    listenerCount: () => listeners.size,
    set(next: boolean) {
      dark = next;
      for (const l of [...listeners]) l({ matches: next });
    },
  };
}
