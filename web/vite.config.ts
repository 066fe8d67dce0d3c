import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// Build-time addresses come from the native build (CMake passes them in the environment), so both sides
// use one source. Plain `npm run build` outside CMake falls back to the stand-in gateway on loopback.
const env = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

// micromark takes back a construct it tried and dropped by cutting its event list short
// (`events.length = n`). JavaScriptCore, the desktop window's script engine, copies a whole array whenever
// its length is cut; GFM's e-mail autolinks are tried at the start of every word, so a paragraph's
// reading there took time in the square of its length (500,000 characters of words: 17 s, against
// 0.2 s without that extension). Popping the few events the attempt added costs only what was added.
// The patched line is checked to be there, so a new micromark that changes it stops the build.

const TOKENIZER = /[\\/]node_modules[\\/]micromark[\\/](dev[\\/])?lib[\\/]create-tokenizer\.js$/;
const CUT = /context\.events\.length = startEventsIndex;?/;
const POP = "while (context.events.length > startEventsIndex) context.events.pop();";

/** The source of micromark's tokenizer with the cut replaced; throws when the cut is not there. */
export function patchTokenizer(code: string): string {
  if (!CUT.test(code)) throw new Error("micromark's tokenizer no longer cuts its events as expected");
  return code.replace(CUT, POP);
}

export function micromarkRestore(): Plugin {
  return {
    name: "micromark-restore",
    enforce: "pre",
    transform(code, id) {
      if (!TOKENIZER.test(id.split("?")[0])) return null;
      return { code: patchTokenizer(code), map: null };
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), micromarkRestore()],
  define: {
    __ZUDODURE_GATEWAY_URL__: env("ZUDODURE_GATEWAY_URL", "http://127.0.0.1:8787"),
    __ZUDODURE_MCP_GATEWAY_URL__: env("ZUDODURE_MCP_GATEWAY_URL", "http://127.0.0.1:8788"),
    __ZUDODURE_APP_VERSION__: JSON.stringify(process.env.npm_package_version ?? "0.2.13"),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.ZUDODURE_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // One script and one style sheet, as the embedded asset table expects.
    cssCodeSplit: false,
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
    // Leaves room for the waits above (see test-setup.ts).
    testTimeout: 15000,
    include: ["src/**/*.test.{ts,tsx}", "vite.config.test.ts"],
  },
});
