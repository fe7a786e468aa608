#!/usr/bin/env bash
# Runs what the local demo needs besides the application, in the foreground until SIGTERM or SIGINT: the platform
# stand-in (HTTPS and WSS on 127.0.0.1, demo data) and, when kamailio and baresip are installed, the demo PBX
# with its answering parties (see `tervanis_standin --help`). scripts/run.sh and the demo's end-to-end test both
# start the demo through this script.
#   demo-stack.sh BUILD_DIR PORT TLS_DIR
# Environment: TERVANIS_DEMO_SCALE=N (a generated data set of N of each list), TERVANIS_DEMO_ACTIVITY=SECONDS
# (live activity over the realtime channel), TERVANIS_DEMO_SIP=0 (no PBX), TERVANIS_DEMO_SIP_CONTROL_PORT (5090),
# TERVANIS_DEMO_SIP_UDP_PORT (5060), TERVANIS_DEMO_SIP_TLS_PORT (5061), TERVANIS_DEMO_SIP_WSS_PORT (8443) and
# TERVANIS_DEMO_SIP_DIR (BUILD_DIR/tests/demo-sip): the tests move these so that a running demo is left alone.
set -euo pipefail
build="${1:?usage: demo-stack.sh BUILD_DIR PORT TLS_DIR}"
port="${2:?usage: demo-stack.sh BUILD_DIR PORT TLS_DIR}"
tls_dir="${3:?usage: demo-stack.sh BUILD_DIR PORT TLS_DIR}"

# kamailio lives in sbin, which a user's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"

args=(--port "$port" --tls-dir "$tls_dir")
if [ "${TERVANIS_DEMO_SIP:-1}" != 0 ]; then
    missing=()
    for program in kamailio baresip; do
        command -v "$program" >/dev/null 2>&1 || missing+=("$program")
    done
    if ((${#missing[@]} > 0)); then
        echo "demo: ${missing[*]} not installed, so the demo runs without its PBX and the softphone registers" \
            "nowhere; scripts/setup.sh installs them (scripts/packages.txt)" >&2
    else
        args+=(--sip --sip-dir "${TERVANIS_DEMO_SIP_DIR:-$build/tests/demo-sip}"
            --sip-control-port "${TERVANIS_DEMO_SIP_CONTROL_PORT:-5090}"
            --sip-udp-port "${TERVANIS_DEMO_SIP_UDP_PORT:-5060}"
            --sip-tls-port "${TERVANIS_DEMO_SIP_TLS_PORT:-5061}"
            --sip-wss-port "${TERVANIS_DEMO_SIP_WSS_PORT:-8443}")
    fi
fi
for setting in TERVANIS_DEMO_SCALE TERVANIS_DEMO_ACTIVITY; do
    value="${!setting:-}"
    if [ -n "$value" ] && ! [[ "$value" =~ ^[0-9]+$ ]]; then
        echo "demo: $setting must be a whole number, not \"$value\"" >&2
        exit 2
    fi
done
[ -n "${TERVANIS_DEMO_SCALE:-}" ] && args+=(--scale "$TERVANIS_DEMO_SCALE")
[ -n "${TERVANIS_DEMO_ACTIVITY:-}" ] && args+=(--activity "$TERVANIS_DEMO_ACTIVITY")
exec "$build/tests/tervanis_standin" "${args[@]}"
