#!/bin/bash
# Runs bench_startup in a desktop session of its own (scripts/desktop-session.sh: virtual X server, private bus,
# unlocked throwaway keyring), where no keyring prompt holds up the application.
# Usage: bench/bench_startup_session.sh [build-dir] [runs]   (build dir default: build/release)
set -euo pipefail
build=${1:-build/release}
runs=${2:-10}
exec bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/desktop-session.sh" \
    "$build/bench/bench_startup" "$build/src/tervanis" "$runs" "$build/bench/bench_startup_reference"
