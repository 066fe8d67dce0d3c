#!/usr/bin/env bash
# Set-up on a clean Debian 12, whose own Node (18) is older than the locked front-end toolchain needs:
# with only that Node on the PATH, scripts/setup.sh installs the project's Node and the front-end builds
# with it; that Node honours the proxy of the environment; and a Node that is new enough is kept.
# Runs on a copy of the checkout's files, so nothing here touches the checkout's own set-up.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "not ok: $*" >&2
  exit 1
}

# Debian 12's Node, unpacked rather than installed: its packages as the archive has them today.
version=$(apt-cache madison nodejs | awk '$3 ~ /~deb12/ { print $3; exit }')
[[ -n $version ]] || fail "no Debian 12 nodejs package is known to apt"
mkdir "$work/debs" "$work/debian" "$work/bin"
(cd "$work/debs" && { apt-get download -qq "nodejs=$version" "libnode108=$version" libc-ares2 2>&1 |
  grep -v "unsandboxed as root" || true; })
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$work/debian"; done
libdir=$(dirname "$(find "$work/debian" -name 'libnode.so.*' | head -1)")
cat >"$work/bin/node" <<EOF
#!/bin/sh
LD_LIBRARY_PATH=$libdir exec $work/debian/usr/bin/node "\$@"
EOF
chmod 755 "$work/bin/node"
export PATH="$work/bin:$PATH"
[[ $(node --version) == v18.* ]] || fail "the unpacked Node is $(node --version), not Debian 12's 18"
echo "ok: Debian 12's Node $(node --version) is the node on the PATH"

# The checkout's files as they stand (changes not yet committed included), without what its own set-up
# and builds left beside them.
mkdir "$work/repo"
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/repo"
cd "$work/repo"

# The npm cache already holds the locked packages when the checkout itself was set up.
export npm_config_prefer_offline=true
bash scripts/setup.sh
source scripts/node-path.sh
[[ $(command -v node) == "$work/repo/.tools/node/bin/node" ]] || fail "setup left $(command -v node) first on the PATH"
echo "ok: setup installed Node $(node --version) into the project"

(cd web && ZUDODURE_WEB_OUT_DIR="$work/dist" npm run --silent build >"$work/web-build.log" 2>&1) ||
  { cat "$work/web-build.log"; fail "the front-end build failed"; }
[[ -s $work/dist/index.html ]] || fail "the front-end build wrote no index.html"
echo "ok: the front-end builds with it"

# The project's Node reaches the network through the proxy the environment names, as npm does.
proxy_log=$work/proxy.log
node -e '
  const server = require("node:http").createServer();
  server.on("connect", (req, socket) => {
    require("node:fs").appendFileSync(process.argv[1], `CONNECT ${req.url}\n`);
    socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
  });
  server.listen(0, "127.0.0.1", () => console.log(server.address().port));
  setTimeout(() => process.exit(), 30000);' "$proxy_log" >"$work/proxy.port" &
proxy=$!
for _ in $(seq 50); do [[ -s $work/proxy.port ]] && break; sleep 0.1; done
HTTPS_PROXY=http://127.0.0.1:$(cat "$work/proxy.port") NO_PROXY="" node -e '
  fetch("https://registry.npmjs.org/", { signal: AbortSignal.timeout(10000) }).catch(() => {})' 2>/dev/null
kill "$proxy" 2>/dev/null || true
grep -qx "CONNECT registry.npmjs.org:443" "$proxy_log" 2>/dev/null ||
  fail "the project's Node did not go through HTTPS_PROXY"
echo "ok: the project's Node goes through HTTPS_PROXY"

# A Node that is new enough (here the pinned one, as if the machine had it) is kept, and the project's goes.
mkdir "$work/newer"
ln "$work/repo/.tools/node/libexec/node" "$work/newer/node"
PATH="$work/newer:$PATH" bash scripts/setup.sh >/dev/null
[[ ! -e .tools/node ]] || fail "setup kept the project's Node beside a machine's that is new enough"
[[ $(PATH="$work/newer:$PATH" bash -c 'source scripts/node-path.sh; command -v node') == "$work/newer/node" ]] ||
  fail "the scripts do not use the machine's Node that is new enough"
echo "ok: a machine's Node that is new enough is kept"
