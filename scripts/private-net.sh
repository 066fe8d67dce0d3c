#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up: private-net.sh CMD [ARGS...]
# The desktop tests' applications start their agents' daemons on the default port (8765) and the stand-ins
# listen on fixed loopback ports; another program on the machine (a second checkout's tests, a running
# demo and its daemons) would meet them there, take a port between an application's probe and its daemon's
# bind, or answer in their place. Where no namespace can be made (no root), the command runs as it is.
set -euo pipefail
if unshare --net true 2>/dev/null; then
  # shellcheck disable=SC2016 # expanded by the inner shell
  exec unshare --net bash -c 'ip link set lo up && exec "$@"' private-net "$@"
fi
echo "private-net: no network namespace of its own here; running on the machine's loopback" >&2
exec "$@"
