import { useThemeStore } from "../../lib/theme/themeStore";
import type { ThemeMode } from "../../lib/theme/mode";

const APPEARANCE = "Appearance";
const CHOICES: readonly { mode: ThemeMode; label: string; tip: string }[] = [
  { mode: "system", label: "Auto", tip: "Follow the system theme" },
  { mode: "light", label: "Light", tip: "Always light" },
  { mode: "dark", label: "Dark", tip: "Always dark" },
];

function choose(mode: ThemeMode): void {
  try {
    useThemeStore.getState().setMode(mode);
  } catch {
    // Storage refused the choice: the theme stays as it was, which the switch keeps showing.
  }
}

/** The three-way theme switch of the Account menu: a group of three menu items of which one is checked. */
export function ThemePicker() {
  const mode = useThemeStore((s) => s.mode);
  return (
    <div className="px-3 py-2">
      <div className="mb-1 text-[10px] text-fg-muted" aria-hidden="true">
        {APPEARANCE}
      </div>
      <div className="flex overflow-hidden rounded-md border border-line" role="group" aria-label={APPEARANCE}>
        {CHOICES.map((c) => (
          <button
            key={c.mode}
            type="button"
            role="menuitemradio"
            aria-checked={mode === c.mode}
            title={c.tip}
            className={`flex-1 px-2 py-1 text-[11px] ${
              mode === c.mode ? "bg-accent text-fg-on-accent" : "text-fg-muted hover:bg-surface-hover hover:text-fg"
            }`}
            onClick={() => choose(c.mode)}
          >
            {c.label}
          </button>
        ))}
      </div>
    </div>
  );
}
