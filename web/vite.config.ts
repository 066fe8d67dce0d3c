import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// Build-time addresses come from the native build (CMake passes them in the environment), so both sides
// use one source. Plain `npm run build` outside CMake falls back to the stand-in gateway on loopback.
const env = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

export default defineConfig({
  plugins: [react(), tailwindcss()],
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
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
