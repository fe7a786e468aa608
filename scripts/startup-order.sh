#!/usr/bin/env bash
# Writes src/startup_functions.txt: the program's own functions that run from process start to the first frame,
# read from one start of the release build under callgrind. The release link places them side by side
# (src/CMakeLists.txt), so the code a start touches sits in a few hundred kilobytes instead of being spread over
# the whole program. Run it after a change that moves much start-up code, then rebuild the release preset; a stale
# list costs memory at start, never correctness.
# Usage: scripts/startup-order.sh [build-dir]   (default: build/release, built beforehand)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build/release}" && pwd)"
exe="$build/src/tervanis"
[ -x "$exe" ] || { echo "startup-order: build $build first (PRESET=release bash scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# The start as the bench measures it (scripts/desktop-session.sh: virtual X server, private bus, unlocked
# throwaway keyring), with a fresh home. Collection is dumped when the application quits after its first frame, so
# the shut-down that follows is left out (it lands in a second dump).
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    bash "$top/scripts/desktop-session.sh" valgrind --tool=callgrind --demangle=no --compress-strings=no \
    --compress-pos=no --dump-before=_ZN16QCoreApplication4quitEv --callgrind-out-file="$work/out.%p" \
    "$exe" --quit-after-first-frame >"$work/app.log" 2>"$work/valgrind.log"

grep -q first-frame "$work/app.log" || { cat "$work/valgrind.log" >&2; echo "startup-order: no first frame" >&2; exit 1; }
# The first dump holds the start up to the quit.
first=$(ls "$work"/out.*.1 | head -n 1)
python3 - "$first" "$exe" "$top/src/startup_functions.txt" <<'EOF'
import re
import subprocess
import sys
profile, exe, output = sys.argv[1:]
names = set()
current_object = None
with open(profile, encoding="utf-8", errors="replace") as lines:
    for line in lines:
        if line.startswith("ob="):
            current_object = line[3:].strip()
        # Valgrind names the program's code "???" once its sections are reordered; the symbol is still right.
        elif line.startswith("fn=") and current_object in (exe, "???"):
            name = line[3:].strip()
            # Symbols only: callgrind also names code it cannot attribute ("0x...", "(below main)").
            if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.]*", name):
                names.add(name)
# A section is named after one of the names its code has (a constructor's base-object name for the complete-
# object alias callgrind reports, or another function folded into the same body): list every name at the address.
by_address = {}
address_of = {}
for row in subprocess.run(["nm", "--defined-only", exe], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = row.split()
    if len(fields) == 3 and fields[1] in "tTWw":
        by_address.setdefault(fields[0], []).append(fields[2])
        address_of.setdefault(fields[2], fields[0])
names = {name for name in names if name in address_of}
for name in list(names):
    names.update(by_address[address_of[name]])
with open(output, "w", encoding="utf-8") as out:
    out.write("# Written by scripts/startup-order.sh: the program's functions that run before its first frame.\n")
    for name in sorted(names):
        out.write(name + "\n")
print(f"startup-order: {len(names)} functions written to {output}")
EOF
