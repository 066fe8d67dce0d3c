import { createRequire } from "node:module";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
// Named with its extension, as Node's own loader of the config needs it (Vite warns otherwise).
import { libraryPatches } from "./scripts/libraryPatches.ts";

// Build-time addresses come from the native build (CMake passes them in the environment), so both sides
// use one source. Plain `npm run build` outside CMake falls back to the stand-in gateway on loopback.
const env = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

// React and its JSX runtime are CommonJS modules. A bundled call to a CommonJS export goes through the
// module's object, `(0,r.jsx)(…)`, some ten bytes more than a call to a plain binding, and the app makes
// over a thousand such calls. The build gives ES module importers of these packages a module of its own
// that copies each export into a constant once; what nothing uses is dropped as usual. Only the built
// page's size is at stake, so the dev server and the tests import the packages as they are.

const FACADE = "\0esm-facade:";

export function directCalls(packages: string[]): Plugin {
  const require = createRequire(import.meta.url);
  return {
    name: "direct-calls",
    apply: "build",
    enforce: "pre",
    resolveId(source, importer, options) {
      if (!packages.includes(source) || importer?.startsWith(FACADE) || options.kind !== "import-statement")
        return null;
      return FACADE + source;
    },
    load(id) {
      if (!id.startsWith(FACADE)) return null;
      const source = id.slice(FACADE.length);
      const names = Object.keys(require(source)).filter((name) => /^[A-Za-z_$][\w$]*$/.test(name));
      return [
        `import * as m from ${JSON.stringify(source)};`,
        "export default m.default;",
        ...names.map((name) => `export const ${name} = m.${name};`),
      ].join("\n");
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), libraryPatches(), directCalls(["react", "react/jsx-runtime"])],
  define: {
    __ZUDODURE_GATEWAY_URL__: env("ZUDODURE_GATEWAY_URL", "http://127.0.0.1:8787"),
    __ZUDODURE_MCP_GATEWAY_URL__: env("ZUDODURE_MCP_GATEWAY_URL", "http://127.0.0.1:8788"),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.ZUDODURE_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // One script and one style sheet, as the embedded asset table expects.
    cssCodeSplit: false,
    // With one script there is nothing to preload, so no preload helper either.
    modulePreload: { polyfill: false },
    // The app is one script by design, read from memory rather than a network: Vite's 500 kB advice to
    // split it does not apply. The limit still warns when the script grows well past its size (680 kB).
    chunkSizeWarningLimit: 900,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        // The style sheet is named like the script: assets/index-<hash>.css.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test-setup.ts"],
    // Leaves room for the waits above (see test-setup.ts and src/lib/testing/waits.testkit.ts): several
    // in one test, each many times its quiet time on a loaded machine. A test that hangs still fails.
    testTimeout: 60000,
    include: ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.ts"],
    // The parser the tests read goes through the build's patches too (Node would load it unchanged): the
    // patched packages and those between them and the tests.
    server: {
      deps: {
        inline: [
          /\/node_modules\/micromark/,
          "mdast-util-from-markdown",
          "mdast-util-gfm",
          "remark-gfm",
          "remark-parse",
          "react-markdown",
        ],
      },
    },
  },
});
