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
