// ESLint over the front-end, the stand-ins, the browser and desktop tests and the scripts the shell embeds.
// `scripts/format.sh` runs it from the top of the checkout with `--config web/eslint.config.js`, so the
// paths below are from there. Syntax-only rules (no type information) keep the run to seconds.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default defineConfig(
  { ignores: ["**/node_modules/", "**/dist/", "build*/", "web/public/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    settings: {
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".mjs", ".js", ".json"] })],
      // The modules an import reaches are read with the parser of their kind, to follow their imports.
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"], espree: [".js", ".mjs"] },
    },
    plugins: { "import-x": importX },
    rules: {
      // A module that imports itself round a circle sees the other half undefined while both load.
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      // `_name` marks a parameter or element kept for its position.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
    },
  },
  {
    files: ["web/**/*.{ts,tsx}"],
    extends: [reactHooks.configs.flat.recommended],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["web/*.ts", "web/scripts/**", "web/src/**/*.test.{ts,tsx}", "web/src/**/*.testkit.{ts,tsx}"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ["tools/standin/**", "tests/e2e/**"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Functions the browser and desktop tests hand to the page run there.
    files: ["tests/e2e/**"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // Scripts the shell embeds into the page: plain browser scripts, not modules.
    files: ["src/**/*.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
  },
);
