#!/usr/bin/env bash
# Fresh machine to green tests: installs packages, builds the dev preset, runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
python3 "$top/scripts/check_layers.py"
bash "$top/scripts/build.sh"
cd "$top"
# Telephony tests run real SIP peers and media; four at a time keeps their timing honest.
ctest --preset dev -j "${TEST_JOBS:-4}" "$@"
