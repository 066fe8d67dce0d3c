// What the page's one script is made of: builds the front-end with a source map into a scratch folder and
// attributes every byte of the minified script to the package or source folder it came from.
// Usage: node tests/bench/bundle_parts.mjs [--files] [--top N]
//   --files  one row per source file instead of per package / folder
//   --top N  how many rows to print (default 40)
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { gzipSync } from "node:zlib";

const webDir = new URL("../../web/", import.meta.url).pathname;
const require = createRequire(join(webDir, "package.json"));
const { build } = await import(require.resolve("vite"));
const { SourceMapConsumer } = require("source-map-js");

const args = process.argv.slice(2);
const perFile = args.includes("--files");
const top = args.includes("--top") ? Number(args[args.indexOf("--top") + 1]) : 40;

const out = mkdtempSync(join(tmpdir(), "bundle-parts-"));
try {
  const started = performance.now();
  await build({ root: webDir, logLevel: "error", build: { outDir: out, sourcemap: true } });
  const buildMs = performance.now() - started;

  const assets = join(out, "assets");
  const name = readdirSync(assets).find((f) => f.endsWith(".js"));
  const code = readFileSync(join(assets, name), "utf8");
  const map = new SourceMapConsumer(JSON.parse(readFileSync(join(assets, `${name}.map`), "utf8")));

  // Each mapped segment runs to the next segment on its line; text before a line's first segment and
  // segments without a source are the bundler's own glue.
  const lines = code.split("\n");
  const segments = [];
  map.eachMapping((m) => segments.push(m), null, SourceMapConsumer.GENERATED_ORDER);
  const bytes = new Map();
  const add = (key, n) => bytes.set(key, (bytes.get(key) ?? 0) + n);
  let mapped = 0;
  for (let i = 0; i < segments.length; i++) {
    const s = segments[i];
    const next = segments[i + 1];
    const line = lines[s.generatedLine - 1];
    const end = next && next.generatedLine === s.generatedLine ? next.generatedColumn : line.length;
    const n = Buffer.byteLength(line.slice(s.generatedColumn, end));
    if (s.source == null) continue;
    add(part(s.source), n);
    mapped += n;
  }
  // The script as the page gets it, without the line that points to the map.
  const script = code.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, "");
  const total = Buffer.byteLength(script);
  add("(bundler glue, unmapped)", total - mapped);

  console.log(`script: ${total} bytes, ${gzipSync(script).length} gzip; build ${(buildMs / 1000).toFixed(1)} s`);
  const groups = new Map();
  for (const [key, n] of bytes) groups.set(group(key), (groups.get(group(key)) ?? 0) + n);
  for (const [key, n] of [...groups].sort((a, b) => b[1] - a[1])) console.log(`${String(n).padStart(8)}  ${key}`);
  console.log();
  const rows = [...bytes].sort((a, b) => b[1] - a[1]);
  for (const [key, n] of rows.slice(0, top)) {
    console.log(`${String(n).padStart(8)}  ${((100 * n) / total).toFixed(1).padStart(5)} %  ${key}`);
  }
  if (rows.length > top && top > 0) console.log(`   ... ${rows.length - top} more`);
} finally {
  rmSync(out, { recursive: true, force: true });
}

/** React, the app, the icons, the store; every other package is the Markdown renderer's. */
function group(key) {
  const pkg = key.match(/^(node_modules\/)?((@[^/]+\/)?[^/]+)/)?.[2];
  if (key.startsWith("app: ") || key.startsWith("web/src/")) return "app code";
  if (["react", "react-dom", "scheduler"].includes(pkg)) return "React";
  if (pkg === "lucide-react") return "icons (lucide-react)";
  if (pkg === "zustand") return "zustand";
  if (key.startsWith("(")) return key;
  return "Markdown rendering";
}

/** The package (scope included) or app folder a source belongs to, or the file itself with --files. */
function part(source) {
  const path = source.replace(/^.*?(node_modules\/|web\/src\/)/, "$1");
  if (perFile) return path.startsWith("node_modules/") || path.startsWith("web/src/") ? path : relative(webDir, source);
  const pkg = path.match(/^node_modules\/((@[^/]+\/)?[^/]+)/);
  if (pkg) return pkg[1];
  const app = path.match(/^web\/src\/((features|lib)\/[^/]+|[^/]+)/);
  return app ? `app: ${app[1]}` : path;
}
