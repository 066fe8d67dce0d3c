#!/usr/bin/env bash
# Sets up, builds and starts the dashboard with the stand-in cloud gateway (the offline demo back end).
# Without a display it runs under Xvfb, saves a screenshot of the window and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DZUDODURE_BUILD_TESTS=OFF

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if ! (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then
  node tools/standin/gateway/main.mjs --port 8787 --mcp-port 8788 &
  pids+=($!)
fi
echo "Demo account: demo@zudodure.test / demo-password (stand-in gateway on http://127.0.0.1:8787)"

if [[ -n ${DISPLAY:-} ]]; then
  ./build/zudodure-dashboard
else
  shot=${ZUDODURE_SCREENSHOT:-$PWD/build/dashboard.png}
  Xvfb :97 -screen 0 1600x1000x24 -nolisten tcp &
  pids+=($!)
  sleep 1
  DISPLAY=:97 ./build/zudodure-dashboard &
  app=$!
  pids+=($app)
  sleep "${ZUDODURE_SCREENSHOT_DELAY:-8}"
  win=$(DISPLAY=:97 xwininfo -root -tree | awk '/"Zideve AI Dashboard"/ {print $1; exit}')
  DISPLAY=:97 import -window "${win:-root}" "$shot"
  kill -TERM "$app"
  wait "$app" || true
  echo "No display: the dashboard ran under Xvfb; screenshot saved to $shot"
fi
