#!/usr/bin/env bash
# Makes a party of the demo PBX call the signed-in agent (extension 1001), so that an incoming call can be seen
# and answered. The demo must be running (scripts/run.sh without platform URLs) and the agent signed in: the
# script waits until the agent's phone rings, and says so when nobody is registered at 1001.
#   demo-call.sh [EXTENSION]   2001 tone (default), 2002 echo, 2003 busy line
set -euo pipefail
extension="${1:-2001}"
port="${TERVANIS_DEMO_SIP_CONTROL_PORT:-5090}"
if ! [[ "$extension" =~ ^[0-9]+$ ]]; then
    echo "demo-call: the extension is a number such as 2001, not \"$extension\"" >&2
    exit 2
fi
if ! { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
    echo "demo-call: no demo PBX on 127.0.0.1:$port; start the demo with scripts/run.sh" >&2
    exit 1
fi
printf 'call %s\n' "$extension" >&3
if ! read -r -t 15 answer <&3; then
    echo "demo-call: the demo PBX did not answer" >&2
    exit 1
fi
exec 3<&-
if [ "$answer" != ok ]; then
    echo "demo-call: ${answer#error: }" >&2
    exit 1
fi
echo "demo-call: $extension is calling the agent; the phone at extension 1001 is ringing"
