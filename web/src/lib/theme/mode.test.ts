import { afterEach, describe, expect, it, vi } from "vitest";
import { DARK_SCHEME_QUERY, readMode, resolveTheme, systemTheme, THEME_STORAGE_KEY } from "./mode";
import { stubSystemPreference } from "./systemPreference.testkit";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("readMode", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    [null, "system"],
    ["Dark", "system"],
    ["", "system"],
    ["auto", "system"],
    ['"dark"', "system"],
  ] as const)("stored %j reads as %s", (stored, mode) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    expect(readMode()).toBe(mode);
  });

  it("reads as system when the storage throws", () => {
    localStorage.setItem(THEME_STORAGE_KEY, "dark");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readMode()).toBe("system");
  });
});

describe("systemTheme and resolveTheme", () => {
  it.each([
    { prefersDark: true, system: "dark" },
    { prefersDark: false, system: "light" },
  ] as const)("system preference dark=$prefersDark", ({ prefersDark, system }) => {
    const matchMedia = stubSystemPreference(prefersDark);
    expect(systemTheme()).toBe(system);
    expect(matchMedia).toHaveBeenCalledWith(DARK_SCHEME_QUERY);
    expect(resolveTheme("system")).toBe(system);
    // An explicit mode ignores the system.
    expect(resolveTheme("light")).toBe("light");
    expect(resolveTheme("dark")).toBe("dark");
  });

  it("takes light when the platform has no media queries", () => {
    vi.stubGlobal("matchMedia", undefined);
    expect(systemTheme()).toBe("light");
  });
});
