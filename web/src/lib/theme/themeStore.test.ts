import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyTheme } from "./apply";
import { THEME_STORAGE_KEY } from "./mode";
import { useThemeStore } from "./themeStore";
import { switchableSystemPreference } from "./systemPreference.testkit";

const classes = () => [...document.documentElement.classList];
const themeColor = () => document.querySelector('meta[name="theme-color"]:not([media])')?.getAttribute("content");

function fakeBridge(fail = false) {
  const invoke = vi.fn(async (cmd: string) => {
    if (fail) throw "window gone";
    return cmd === "plugin:window|set_theme" ? null : undefined;
  });
  vi.stubGlobal("__ZUDODURE__", { invoke });
  return invoke;
}

let stop: (() => void) | null = null;

beforeEach(() => {
  document.documentElement.className = "dark";
  document.head.innerHTML = '<meta name="theme-color" content="#1e1e1e" />';
  useThemeStore.setState({ mode: "system", theme: "dark" });
});

afterEach(() => {
  stop?.();
  stop = null;
  localStorage.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("applyTheme", () => {
  it("turns a dark page light: classes, theme colour and the window", () => {
    const invoke = fakeBridge();
    applyTheme("light", "light");
    expect(classes()).toEqual(["light"]);
    expect(themeColor()).toBe("#ffffff");
    expect(invoke).toHaveBeenCalledWith("plugin:window|set_theme", { theme: "light" });
  });

  it("in system mode lets the window follow the desktop instead of pinning the theme the page read", () => {
    const invoke = fakeBridge();
    applyTheme("dark", "system");
    expect(classes()).toEqual(["dark"]);
    expect(invoke).toHaveBeenCalledWith("plugin:window|set_theme", { theme: null });
  });

  it("leaves a media-bound theme colour alone and works without any declaration", () => {
    document.head.innerHTML = '<meta name="theme-color" media="(prefers-color-scheme: light)" content="#abcdef" />';
    applyTheme("dark", "dark");
    expect(classes()).toEqual(["dark"]);
    expect(themeColor()).toBeUndefined();
    expect(document.querySelector("meta")?.getAttribute("content")).toBe("#abcdef");
  });

  it("ignores a window that refuses the theme", async () => {
    const invoke = fakeBridge(true);
    expect(() => applyTheme("light", "light")).not.toThrow();
    await Promise.resolve();
    expect(invoke).toHaveBeenCalled();
    expect(classes()).toEqual(["light"]);
  });

  it("asks no window outside the shell", () => {
    applyTheme("dark", "dark");
    expect(classes()).toEqual(["dark"]);
  });
});

describe("ThemeStore", () => {
  it.each([
    { mode: "light", prefersDark: true, theme: "light" },
    { mode: "dark", prefersDark: false, theme: "dark" },
    { mode: "system", prefersDark: true, theme: "dark" },
    { mode: "system", prefersDark: false, theme: "light" },
  ] as const)("setMode($mode) with system dark=$prefersDark applies $theme", ({ mode, prefersDark, theme }) => {
    switchableSystemPreference(prefersDark);
    useThemeStore.getState().setMode(mode);
    expect(useThemeStore.getState()).toMatchObject({ mode, theme });
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe(mode);
    expect(classes()).toEqual([theme]);
  });

  it("in system mode follows every change of the system; a fixed mode ignores them until Auto again", () => {
    const system = switchableSystemPreference(true);
    stop = useThemeStore.getState().init();
    expect(classes()).toEqual(["dark"]);

    system.set(false);
    expect(classes()).toEqual(["light"]);
    expect(useThemeStore.getState().theme).toBe("light");

    useThemeStore.getState().setMode("dark");
    system.set(true);
    system.set(false);
    expect(classes()).toEqual(["dark"]);
    expect(useThemeStore.getState().theme).toBe("dark");

    useThemeStore.getState().setMode("system");
    expect(classes()).toEqual(["light"]);
  });

  it("Auto after a fixed choice hands the window back to the desktop, also at every later change", () => {
    const invoke = fakeBridge();
    const system = switchableSystemPreference(false);
    stop = useThemeStore.getState().init();
    useThemeStore.getState().setMode("dark");
    expect(invoke).toHaveBeenLastCalledWith("plugin:window|set_theme", { theme: "dark" });
    useThemeStore.getState().setMode("system");
    expect(invoke).toHaveBeenLastCalledWith("plugin:window|set_theme", { theme: null });
    system.set(true);
    expect(classes()).toEqual(["dark"]);
    expect(invoke).toHaveBeenLastCalledWith("plugin:window|set_theme", { theme: null });
  });

  it("the stop function ends following the system", () => {
    const system = switchableSystemPreference(false);
    useThemeStore.setState({ theme: "light" });
    const end = useThemeStore.getState().init();
    expect(system.listenerCount()).toBe(1);
    end();
    expect(system.listenerCount()).toBe(0);
    system.set(true);
    expect(classes()).toEqual(["light"]);
  });

  it("a storage write that fails changes neither the page nor the store", () => {
    switchableSystemPreference(false);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => useThemeStore.getState().setMode("light")).toThrow();
    expect(useThemeStore.getState()).toMatchObject({ mode: "system", theme: "dark" });
    expect(classes()).toEqual(["dark"]);
  });
});
