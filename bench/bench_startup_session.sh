#!/bin/bash
# Runs bench_startup in a desktop session of its own (scripts/desktop-session.sh: virtual X server, private bus,
# unlocked throwaway keyring), where no keyring prompt holds up the application.
# Usage: bench/bench_startup_session.sh [--start-minimized] [build-dir] [runs] [other-build-dir...]
#        (build dir default: build/release)
# The applications of other build folders (another commit's) start in the same alternation, for a comparison that
# sees one machine load. --start-minimized measures starts with the window preference "start minimised" stored.
set -euo pipefail
minimized=
if [ "${1:-}" = --start-minimized ]; then
    minimized=1
    shift
fi
build=${1:-build/release}
runs=${2:-10}
others=()
for other in "${@:3}"; do
    others+=("$other/src/tervanis")
done
session="$(dirname "${BASH_SOURCE[0]}")/../scripts/desktop-session.sh"
if [ -z "$minimized" ]; then
    exec bash "$session" "$build/bench/bench_startup" "$build/src/tervanis" "$runs" \
        "$build/bench/bench_startup_reference" ${others[@]+"${others[@]}"}
fi
# The session's throwaway keyring, without a password, asks in a prompt before it stores anything: a keyring of the
# session's own with a password stores the preference at once.
exec bash "$session" bash -c '
    printf bench | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null
    gdbus wait --session --timeout 5 org.freedesktop.secrets
    exec "$@"' bench "$build/bench/bench_startup" --start-minimized "$build/src/tervanis" "$runs" \
    "$build/bench/bench_startup_reference" ${others[@]+"${others[@]}"}
