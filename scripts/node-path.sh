# shellcheck shell=bash
# Sourced by every script: when setup.sh installed the project's own Node (the machine's was older than
# the locked packages need), it comes first on the PATH, so the build, the tests and the demo all run on it.
ZUDODURE_NODE_BIN="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node/bin"
if [[ -x $ZUDODURE_NODE_BIN/node && :$PATH: != *":$ZUDODURE_NODE_BIN:"* ]]; then
  PATH="$ZUDODURE_NODE_BIN:$PATH"
fi
export PATH
