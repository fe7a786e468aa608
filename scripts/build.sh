#!/usr/bin/env bash
# Configures and builds one preset (default: dev). Extra arguments go to the configure step.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${PRESET:-dev}"
cd "$top"
cmake --preset "$preset" "$@" >/dev/null
jobs="${JOBS:-$(nproc)}"
cmake --build --preset "$preset" -j "$jobs"
