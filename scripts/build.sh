#!/usr/bin/env bash
# Configures and builds one preset (default: dev). Extra arguments go to the configure step.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${PRESET:-dev}"
cd "$top"
# Let clones in other folders share cached objects.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake --preset "$preset" "$@" >/dev/null
jobs="${JOBS:-$(nproc)}"
cmake --build --preset "$preset" -j "$jobs"
