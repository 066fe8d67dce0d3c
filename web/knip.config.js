// knip finds exports nothing imports (an export used only in its own file is not one), files nothing
// reaches and dependencies nothing uses. `scripts/format.sh` runs it; Vite, Vitest and the test files are
// found through their own configuration.
export default {
  // Drawn by hand into public/logos/ (see the script).
  entry: ["scripts/make-logos.mjs"],
  // Prettier runs from here over the whole checkout (scripts/format.sh). The tests read the micromark and
  // the Tailwind compiler that remark-parse and @tailwindcss/vite bring, at the versions those use.
  ignoreDependencies: ["prettier", "micromark", "@tailwindcss/node"],
};
