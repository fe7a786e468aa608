#!/bin/bash
# Runs bench_startup in a desktop session of its own (scripts/desktop-session.sh: virtual X server, private bus,
# unlocked throwaway keyring), where no keyring prompt holds up the application.
# Usage: bench/bench_startup_session.sh [build-dir] [runs] [other-build-dir...]   (build dir default: build/release)
# The applications of other build folders (another commit's) start in the same alternation, for a comparison that
# sees one machine load.
set -euo pipefail
build=${1:-build/release}
runs=${2:-10}
others=()
for other in "${@:3}"; do
    others+=("$other/src/tervanis")
done
exec bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/desktop-session.sh" \
    "$build/bench/bench_startup" "$build/src/tervanis" "$runs" "$build/bench/bench_startup_reference" \
    ${others[@]+"${others[@]}"}
