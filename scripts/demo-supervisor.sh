#!/usr/bin/env bash
# Opens the demo supervisor's window beside the agent's: a second program of the demo that scripts/run.sh is
# running, under a profile of its own ("--profile supervisor": its own window and single-instance lock, its own
# keyring entries, settings and data folder), against the same stand-in and PBX. Sign in there as
# supervisor@demo.tervanis.test; its extension 1002 registers with the demo PBX.
#   bash scripts/demo-supervisor.sh [more program arguments]
# Environment: TERVANIS_STANDIN_PORT (8787), as given to scripts/run.sh; TERVANIS_DEMO_BUILD (build/dev), the
# build folder the demo runs from (the tests point it at their own).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TERVANIS_DEMO_BUILD:-$top/build/dev}"
port="${TERVANIS_STANDIN_PORT:-8787}"
program="$build/src/tervanis"
tls_dir="$build/tests/standin-tls"

if [ ! -x "$program" ]; then
    echo "supervisor: $program is not built; start the demo first with: bash scripts/run.sh" >&2
    exit 1
fi
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "supervisor: no demo is running on 127.0.0.1:$port; start it first (in another terminal) with:" \
        "bash scripts/run.sh" >&2
    exit 1
fi
echo "supervisor: sign in as supervisor@demo.tervanis.test with the password scripts/run.sh printed (Demo-1234)"
# The native SIP library trusts the demo CA for the PBX's TLS, as in scripts/run.sh.
PJW_CA_FILE="$tls_dir/ca.pem" exec "$program" --profile supervisor "$@"
