#!/usr/bin/env bash
# Installs everything the build, the dashboard and the tests need on Debian 12. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  gstreamer1.0-plugins-bad  # the web view's media recorder (dictation) encodes through its transcoder
  nlohmann-json3-dev libbrotli-dev libsoup-3.0-dev libsodium-dev  # updater: download, minisign check
  minisign  # signs update packages in the tests
  googletest libgtest-dev libgmock-dev
  xvfb xauth x11-utils imagemagick dbus-x11 desktop-file-utils xdg-utils xdotool
  fonts-noto-color-emoji  # the pages' emoji (actions, quests) drawn rather than as boxes
  chromium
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
  # Another install on the machine holds dpkg's lock for a while; wait for it instead of failing.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends \
    "${missing[@]}"
fi

# Front-end, stand-in and end-to-end test dependencies, pinned by their lock files; reinstalled only when
# a lock file changed since the last install.
for dir in web tools/standin tests/e2e; do
  [[ -f $dir/package-lock.json ]] || continue
  stamp=$dir/node_modules/.zudodure-lock.sha256
  sum=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [[ ! -f $stamp || $(cat "$stamp") != "$sum" ]]; then
    (cd "$dir" && npm ci --no-audit --no-fund)
    echo "$sum" > "$stamp"
  fi
done
