#!/usr/bin/env bash
# Fresh machine to a running application: installs packages, builds what it runs, and starts the application.
#
# Without platform URLs the application is built against the local platform stand-in, which this script
# starts (HTTPS and WSS on 127.0.0.1, demo data, a CA made for this build) and stops when the application
# exits. With real URLs, given as environment variables or earlier at configure time, e.g.
#   TERVANIS_API_BASE_URL=https://api.example.com/api/v1 TERVANIS_WEB_BASE_URL=https://app.example.com bash scripts/run.sh
# the application starts alone.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build/dev"
port="${TERVANIS_STANDIN_PORT:-8787}"
standin_api="https://127.0.0.1:$port/api/v1"
tls_dir="$build/tests/standin-tls"

bash "$top/scripts/setup.sh"

cached() { # a cache variable of an earlier configure, empty when none
    [ -f "$build/CMakeCache.txt" ] || return 0
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n1
}

api="${TERVANIS_API_BASE_URL-$(cached TERVANIS_API_BASE_URL)}"
settings=()
use_standin=0
if [ -z "$api" ] || [[ "$api" == https://127.0.0.1:*/api/v1 && "$(cached TERVANIS_EXTRA_CA_FILE)" == "$tls_dir/ca.pem" && -z "${TERVANIS_API_BASE_URL-}" ]]; then
    use_standin=1
    bash "$top/scripts/gen_ca.sh" "$tls_dir"
    settings+=("-DTERVANIS_API_BASE_URL=$standin_api"
               "-DTERVANIS_WEB_BASE_URL=https://127.0.0.1:$port"
               "-DTERVANIS_DEFAULT_WEB_HOST=127.0.0.1:$port"
               "-DTERVANIS_ERROR_REPORT_URL=https://127.0.0.1:$port/error-reports"
               "-DTERVANIS_EXTRA_CA_FILE=$tls_dir/ca.pem"
               "-DTERVANIS_BUILD_TESTS=ON")
else
    for name in TERVANIS_API_BASE_URL TERVANIS_WEB_BASE_URL TERVANIS_DEFAULT_WEB_HOST TERVANIS_ERROR_REPORT_URL \
        TERVANIS_EXTRA_CA_FILE TERVANIS_SIP_STUN_SERVER; do
        if [ -n "${!name+set}" ]; then
            settings+=("-D$name=${!name}")
        fi
    done
fi

# Only what runs: the application with its modules and native SIP library, and with the stand-in the rest of the
# demo (the `demo` target); scripts/test.sh builds the tests in the same build folder.
if ((use_standin)); then
    targets=demo
else
    targets=tervanis
fi
TARGETS="$targets" bash "$top/scripts/build.sh" "${settings[@]}"

if ((use_standin == 0)); then
    exec "$build/src/tervanis" "$@"
fi

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run: port $port on 127.0.0.1 is taken; set TERVANIS_STANDIN_PORT to another port" >&2
    exit 1
fi
# The stand-in, and the demo PBX when kamailio and baresip are installed; TERVANIS_DEMO_SCALE and
# TERVANIS_DEMO_ACTIVITY pass on to it (see scripts/demo-stack.sh).
bash "$top/scripts/demo-stack.sh" "$build" "$port" "$tls_dir" &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true' EXIT
# Starting the PBX and registering its parties takes a few seconds before the platform port opens.
for _ in $(seq 1 600); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        break
    fi
    if ! kill -0 "$standin_pid" 2>/dev/null; then
        echo "run: the platform stand-in did not start" >&2
        exit 1
    fi
    sleep 0.1
done

status=0
# The native SIP library trusts the demo CA for the PBX's TLS, as the application does for the platform.
PJW_CA_FILE="$tls_dir/ca.pem" "$build/src/tervanis" "$@" || status=$?
exit "$status"
