#!/usr/bin/env bash
# Configures and builds one preset (default: dev). Extra arguments go to the configure step;
# TARGETS="a b" builds only those targets.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${PRESET:-dev}"
cd "$top"
# Let clones in other folders share cached objects.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake --preset "$preset" "$@" >/dev/null
jobs="${JOBS:-$(nproc)}"
read -r -a targets <<<"${TARGETS:-}"
cmake --build --preset "$preset" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
