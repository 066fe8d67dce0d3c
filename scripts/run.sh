#!/usr/bin/env bash
# Sets up, builds and starts the dashboard with the stand-in cloud gateway (the offline demo back end).
# Without a display it runs under Xvfb, saves a screenshot of the window and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/node-path.sh
bash scripts/build.sh build -DZUDODURE_BUILD_TESTS=OFF

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The default build signs in at 127.0.0.1:8787. A stand-in gateway already there (an earlier run's) is used;
# anything else there would receive the demo account's password, so the demo stops instead.
gateway_answer() {
  node -e 'fetch("http://127.0.0.1:8787/__control/identity", { signal: AbortSignal.timeout(3000) })
    .then((r) => r.json()).then((j) => console.log(j.standin ?? ""), () => console.log(""))'
}
if (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then
  if [[ $(gateway_answer) != zudodure-gateway ]]; then
    echo "Port 8787 is held by another program, not the stand-in gateway; the demo signs in there, so it" >&2
    echo "does not start. Stop that program (see: ss -ltnp 'sport = 8787') and run this again." >&2
    exit 1
  fi
else
  log=build/standin-gateway.log
  node tools/standin/gateway/main.mjs --port 8787 --mcp-port 8788 >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q listening "$log" && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
fi
echo "Demo account: demo@zudodure.test / demo-password (stand-in gateway on http://127.0.0.1:8787)"

if [[ -n ${DISPLAY:-} ]]; then
  ./build/zudodure-dashboard
else
  shot=${ZUDODURE_SCREENSHOT:-$PWD/build/dashboard.png}
  # Xvfb takes the first free display and writes its number to the descriptor given.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" 2>build/xvfb.log &
  pids+=($!)
  read -r number <"$fifo" || true
  rm -f "$fifo"
  [[ -n ${number:-} ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$number
  ./build/zudodure-dashboard &
  app=$!
  pids+=("$app")
  sleep "${ZUDODURE_SCREENSHOT_DELAY:-8}"
  win=$(xwininfo -root -tree | awk '/"Zideve AI Dashboard"/ {print $1; exit}')
  import -window "${win:-root}" "$shot"
  kill -TERM "$app"
  wait "$app" || true
  echo "No display: the dashboard ran under Xvfb (display $DISPLAY); screenshot saved to $shot"
fi
