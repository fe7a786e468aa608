#!/usr/bin/env bash
# Fresh machine to a running application: installs packages, builds, and starts the application.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
exec "$top/build/dev/src/tervanis" "$@"
