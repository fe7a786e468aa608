#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent; works as root or through sudo.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Services a kind of machine may start on its own are not wanted here: the tests start their own peers.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet kamailio 2>/dev/null; then
    ${sudo:-} systemctl stop kamailio || true
fi
# Call links (tel:, callto:, sip:, tervanis:) open this user's build; CI has no desktop session to register with.
if [ "${CI:-}" != "true" ] && [ -x "$here/../build/dev/src/tervanis" ]; then sh "$here/../packaging/install-desktop-entry.sh" || true; fi
echo "setup: all packages present"
