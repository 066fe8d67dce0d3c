// @vitest-environment node
// The web tests run the stand-ins in their own process without tools/standin installed: everything the
// stand-ins' app modules import, however deep, is one of their own files or a part of Node.
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const standinDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../../tools/standin");
const IMPORT = /^\s*(?:import|export)\s[^'"]*?from\s*["']([^"']+)["']|^\s*import\s*["']([^"']+)["']/gm;

/** Every module `entry` reaches, and every specifier that names a package. */
function importGraph(entry: string): { modules: Set<string>; packages: Set<string> } {
  const modules = new Set<string>();
  const packages = new Set<string>();
  const visit = (file: string) => {
    if (modules.has(file)) return;
    modules.add(file);
    for (const [, from, bare] of readFileSync(file, "utf8").matchAll(IMPORT)) {
      const specifier = from ?? bare;
      if (specifier.startsWith(".")) visit(path.resolve(path.dirname(file), specifier));
      else if (!specifier.startsWith("node:")) packages.add(`${path.relative(standinDir, file)}: ${specifier}`);
    }
  };
  visit(path.join(standinDir, entry));
  return { modules, packages };
}

describe("the stand-ins the web tests run in process", () => {
  it.each(["gateway/app.mjs", "daemon/app.mjs", "daemon/config.mjs"])("%s imports no package", (entry) => {
    const { modules, packages } = importGraph(entry);
    for (const file of modules) expect(existsSync(file), file).toBe(true);
    expect([...packages]).toEqual([]);
  });

  it("the servers around them do import their package, so the check sees imports", () => {
    expect([...importGraph("daemon/server.mjs").packages]).toEqual(["daemon/server.mjs: ws"]);
  });
});
