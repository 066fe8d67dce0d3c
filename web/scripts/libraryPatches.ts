// Changes to installed library files. Each library's changes are one unified diff in web/patches/, as
// patch tools keep them (`<name>.patch`, `@scope+name.patch` for a scoped package; paths from the package's
// root, `a/…` and `b/…`); the text before its first `diff` line says why. They are made as the files are
// read, by the build, the dev server (its pre-bundling too) and the tests alike, so every reader of a
// library reads it changed.
//
// A library update must not quietly undo a change, so the build stops when one is not made: when a hunk no
// longer fits its file (its context and removed lines are code, so a reworded comment does not stop it),
// and, at the end of a build, when a changed file was never loaded (the update moved the code elsewhere).
// A library's `dev/` files are the copies its `development` export condition names (the dev server and
// the tests read them); the production build loads the others, so of a file and its `dev/` copy one
// loaded is enough.
//
// To change a file: edit a copy of it, put `diff -u` of the two in the library's patch file with the paths
// as above, keep each hunk's context and removed lines to code (trim comment lines from its edges and mend
// the counts in its `@@` line), and run scripts/libraryPatches.test.ts, which checks all of this.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { applyPatch, parsePatch, type StructuredPatch } from "diff";
import type { Plugin } from "vite";

const PATCH_DIR = fileURLToPath(new URL("../patches/", import.meta.url));

/** The change a patch makes to one file of a library. */
export interface FilePatch {
  /** The library, as named under node_modules. */
  library: string;
  /** The patch file, for messages. */
  source: string;
  /** The file's path from the library's root. */
  path: string;
  change: StructuredPatch;
}

/** The library a patch file is for, from its name. */
function libraryOf(fileName: string): string {
  const name = fileName.slice(0, -".patch".length);
  return name.startsWith("@") ? name.replace("+", "/") : name;
}

/** A file name from a patch header, without its `a/` or `b/`; null when it names no file of the library. */
function pathIn(header: string | undefined, side: "a" | "b"): string | null {
  const path = header?.startsWith(`${side}/`) ? header.slice(2) : null;
  if (path === null || path === "" || path.split("/").some((part) => part === ".." || part === "")) return null;
  return path;
}

/** Every change of every patch file in `dir`; throws when a patch file is not a plain change of existing files. */
export function readLibraryPatches(dir = PATCH_DIR): FilePatch[] {
  const names = readdirSync(dir)
    .filter((name) => name.endsWith(".patch"))
    .sort();
  return names.flatMap((name) => {
    const source = join(dir, name);
    const shown = relative(process.cwd(), source);
    const library = libraryOf(name);
    // Text with no change in it parses as one change of no file.
    const changes = parsePatch(readFileSync(source, "utf8")).filter((change) => change.oldFileName !== undefined);
    if (changes.length === 0) throw new Error(`${shown}: no changes`);
    const files = changes.map((change) => {
      const path = pathIn(change.oldFileName, "a");
      if (path === null || pathIn(change.newFileName, "b") !== path)
        throw new Error(`${shown}: a change must name one existing file of ${library} as a/<path> and b/<path>`);
      if (change.hunks.length === 0) throw new Error(`${shown}: the change of ${path} has no hunks`);
      return { library, source: shown, path, change };
    });
    const paths = files.map((file) => file.path);
    const twice = paths.find((path, i) => paths.indexOf(path) !== i);
    if (twice !== undefined) throw new Error(`${shown}: ${twice} is changed in two places; give it one`);
    return files;
  });
}

/** `code` with the change made; throws, naming the first hunk that does not fit, when it cannot be. */
export function patchFile(file: FilePatch, code: string): string {
  const patched = applyPatch(code, file.change);
  if (patched !== false) return patched;
  const { hunks } = file.change;
  const failed = hunks.findIndex(
    (_, i) => applyPatch(code, { ...file.change, hunks: hunks.slice(0, i + 1) }) === false,
  );
  const hunk = hunks[Math.max(failed, 0)];
  throw new Error(
    `${file.source}: the hunk at line ${hunk.oldStart} of ${file.library}/${file.path} no longer fits: ` +
      "the library's code has changed, so the change must be made again for it",
  );
}

/** The changed files that were never loaded: a file counts as loaded when it or its `dev/` copy was. */
function unloadedFiles(patches: FilePatch[], loaded: ReadonlySet<FilePatch>): FilePatch[] {
  const copyOf = (file: FilePatch) => `${file.library}/${file.path.replace(/^dev\//, "")}`;
  const loadedCopies = new Set([...loaded].map(copyOf));
  return patches.filter((file) => !loadedCopies.has(copyOf(file)));
}

/** The patch, if any, for a module the bundler reads. */
function patchFor(patches: FilePatch[], id: string): FilePatch | undefined {
  const path = id.split("?")[0].replaceAll("\\", "/");
  return patches.find((file) => path.endsWith(`/node_modules/${file.library}/${file.path}`));
}

export function libraryPatches(dir = PATCH_DIR): Plugin {
  const patches = readLibraryPatches(dir);
  const loaded = new Set<FilePatch>();
  let checkLoaded = false;
  const transform = (code: string, id: string) => {
    const file = patchFor(patches, id);
    if (file === undefined) return null;
    loaded.add(file);
    return { code: patchFile(file, code), map: null };
  };
  return {
    name: "library-patches",
    enforce: "pre",
    // The dev server bundles libraries ahead of time with plugins of its own.
    config: () => ({ optimizeDeps: { rolldownOptions: { plugins: [{ name: "library-patches", transform }] } } }),
    configResolved(config) {
      // A watching build reads again only what changed, and the dev server and the tests only what they use.
      checkLoaded = config.command === "build" && !config.build.watch;
    },
    transform,
    buildEnd(error) {
      if (!checkLoaded || error !== undefined) return;
      const unloaded = unloadedFiles(patches, loaded);
      if (unloaded.length > 0)
        throw new Error(
          "library patches not made, as the bundle never loaded the files they change (a library update may " +
            `have moved the code): ${unloaded.map((file) => `${file.library}/${file.path} (${file.source})`).join(", ")}`,
        );
    },
  };
}
