// Whether the Node that runs this script satisfies every `engines.node` range of the packages that the
// given lock files install (optional packages aside). Exits 0 when it does; otherwise names what needs more
// and exits 1. Ranges are read with npm's own semver, so they mean what they mean to npm.
//
//   node scripts/node-need.cjs NPM_DIR LOCK_FILE...
//
// CommonJS and nothing newer than Node 18 offers, as the Node it judges may be that old.
"use strict";
const { readFileSync } = require("node:fs");

const [npmDir, ...locks] = process.argv.slice(2);

function loadSemver() {
  // npm bundles semver; Debian's npm leaves it to the system's module path instead.
  try {
    return require(require.resolve("semver", { paths: [npmDir] }));
  } catch {
    return require("semver");
  }
}

const semver = loadSemver();
const unmet = [];
for (const lock of locks) {
  const packages = JSON.parse(readFileSync(lock, "utf8")).packages ?? {};
  for (const [path, entry] of Object.entries(packages)) {
    const range = entry?.engines?.node;
    if (entry.optional || typeof range !== "string") continue;
    if (!semver.satisfies(process.version, range)) unmet.push(`${lock}: ${path || "the package itself"} needs ${range}`);
  }
}
if (unmet.length > 0) {
  console.log(`Node ${process.version} is too old for the locked packages:`);
  for (const line of unmet.slice(0, 5)) console.log(`  ${line}`);
  if (unmet.length > 5) console.log(`  … and ${unmet.length - 5} more`);
  process.exit(1);
}
