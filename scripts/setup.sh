#!/usr/bin/env bash
# Installs everything the build, the dashboard and the tests need on Debian 12. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  nlohmann-json3-dev libbrotli-dev libsodium-dev libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth x11-utils imagemagick dbus-x11 desktop-file-utils xdg-utils
  minisign brotli chromium
  nodejs npm
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm may come from outside Debian on a developer machine; keep what is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Front-end and stand-in dependencies, pinned by their lock files.
for dir in web tools/standin; do
  if [[ -f $dir/package-lock.json ]]; then
    if [[ ! -d $dir/node_modules ]] || ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.package-lock.json"; then
      (cd "$dir" && npm ci --no-audit --no-fund)
    fi
  fi
done
