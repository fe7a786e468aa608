#!/usr/bin/env bash
# Measures a clean build (and optionally the test run) of a commit: fresh clone, empty compiler cache.
# Usage: bash scripts/measure-build.sh [--tests] [--jobs N] [commit] [-- cmake-options]   (default: HEAD of this clone)
# Options after -- go to the configure step, e.g. -- -DTERVANIS_TEST_PCH=OFF to see what one setting saves.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run_tests=0; jobs="$(nproc)"; rev=HEAD; configure=()
while (($#)); do
    case "$1" in
        --tests) run_tests=1 ;;
        --) shift; configure=("$@"); break ;;
        --jobs) jobs="$2"; shift ;;
        *) rev="$1" ;;
    esac
    shift
done
work="$(mktemp -d /tmp/tervanis-measure.XXXXXX)"
trap 'rm -rf "$work"' EXIT
git -C "$top" worktree list >/dev/null
git clone -q --no-hardlinks "$top" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$top" rev-parse "$rev")"
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"
# Packages are assumed present; setup is not part of the figure.
TIMEFORMAT='%R %U %S'
cd "$work/src"
measure() { # label command...
    local label="$1"; shift
    local t
    { t="$( { time "$@" >"$work/$label.log" 2>&1; } 2>&1 )"; } || { echo "$label failed; log:"; tail -40 "$work/$label.log"; exit 1; }
    read -r wall user sys <<<"$t"
    printf '%-6s wall %7.1f s   cpu (user+sys) %8.1f s = %6.1f min\n' "$label" "$wall" "$(echo "$user + $sys" | bc)" "$(echo "($user + $sys)/60" | bc -l)"
}
measure build env JOBS="$jobs" bash scripts/build.sh ${configure[@]+"${configure[@]}"}
if ((run_tests)); then
    measure tests ctest --preset dev -j "${TEST_JOBS:-4}"
fi
du -sh build/dev | sed 's/^/build tree: /'
