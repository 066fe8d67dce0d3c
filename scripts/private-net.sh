#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up: private-net.sh CMD [ARGS...]
# The desktop tests' applications start their agents' daemons on the default port (8765) and the stand-ins
# listen on fixed loopback ports; another program on the machine (a second checkout's tests, a running
# demo and its daemons) would meet them there, take a port between an application's probe and its daemon's
# bind, or answer in their place. One line on standard error says which way the namespace was made.
set -euo pipefail
# shellcheck disable=SC2016 # expanded by the inner shell
up='ip link set lo up && exec "$@"'
if ((EUID == 0)); then
  if unshare --net true 2>/dev/null; then
    echo "private-net: a network namespace of its own (as root)" >&2
    exec unshare --net bash -c "$up" private-net "$@"
  fi
else
  # Without root, a user namespace of its own gives the right to make one. The user stays themselves in it
  # (the files, Xvfb's and the driver's, are theirs); the right to change the network is only lent to
  # bring loopback up and dropped before the command runs.
  # shellcheck disable=SC2016 # expanded by the inner shell
  as_user='ip link set lo up && exec setpriv --inh-caps=-all --ambient-caps=-all "$@"'
  if unshare --net --map-current-user --keep-caps bash -c "$as_user" private-net true 2>/dev/null; then
    echo "private-net: a network namespace of its own (in a user namespace, as $(id -un))" >&2
    exec unshare --net --map-current-user --keep-caps bash -c "$as_user" private-net "$@"
  fi
  # Older tools map only to root: the command then runs as root of its user namespace.
  if unshare -rn bash -c "$up" private-net true 2>/dev/null; then
    echo "private-net: a network namespace of its own (unshare -rn: as root of a user namespace)" >&2
    exec unshare -rn bash -c "$up" private-net "$@"
  fi
fi
echo "private-net: no network namespace of its own here; running on the machine's loopback" >&2
exec "$@"
