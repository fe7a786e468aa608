#!/usr/bin/env bash
# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (preset "sanitize", folder
# build/sanitize). Every report fails the run, including one from a process a test started.
#
#   bash scripts/test-sanitized.sh                      the whole suite, as scripts/test.sh runs it
#   SANITIZE_SUITES="kit core" bash scripts/test-sanitized.sh
#                                                       only the tests under tests/kit and tests/core (and only
#                                                       their executables are built)
#   BUILD_JOBS, TEST_JOBS: parallel compile and test jobs (4 each); other arguments go to ctest.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
build="$top/build/sanitize"

export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
cmake --preset sanitize >/dev/null

filter=()
targets=()
if [[ -n "${SANITIZE_SUITES:-}" ]]; then
    regex="^($(tr -s ' ' '|' <<<"${SANITIZE_SUITES}" | sed 's/^|//; s/|$//'))\\."
    filter=(-R "$regex")
    # A test's executable is its name with dots as underscores; the SIP library is loaded at run time.
    mapfile -t targets < <(ctest --test-dir "$build" -N "${filter[@]}" | sed -n 's/^ *Test *#[0-9]*: //p' | tr . _)
    if [[ ${#targets[@]} -eq 0 ]]; then
        echo "no tests match SANITIZE_SUITES=${SANITIZE_SUITES}" >&2
        exit 1
    fi
    # The application's own tests start the built program.
    if printf '%s\n' "${targets[@]}" | grep -q '^app_'; then
        targets+=(tervanis)
    fi
    targets=(--target pjsip_wrapper tervanis_standin "${targets[@]}")
fi
cmake --build --preset sanitize -j "${BUILD_JOBS:-4}" "${targets[@]}"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Leaks that system libraries keep to the end, each with the stack that proves it: scripts/lsan-suppressions.txt.
suppressions="$top/scripts/lsan-suppressions.txt"
# Reports go to files instead of the output, so one from a child process is not lost; they are shown below.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan:${UBSAN_OPTIONS:-}"

# Tests whose processes start GStreamer, PulseAudio or OpenSSL threads. Those libraries are built without
# frame pointers, so only full unwinding shows the stacks the suppressions match; it is slower (two to three
# times here), so the other tests keep the fast unwinder. Of the app's tests that run the program through calls,
# only those that showed a library's kept block run slower (GLib's quark table and GStreamer's Vulkan text, 16,401
# bytes in every run of the dialogs and transfer tests): the others measure how soon a call is heard.
full_stack_tests='^(kit\.sip_ws|kit\.sfu|kit\.sound|kit\.audio|kit\.gst|services\.telephony|services\.notifications|features\.call|features\.video|features\.recents|features\.voicemail)\.|^app\.(tst_call_resilience_desktop|tst_demo_ringing_over_wrap_up|tst_demo_call_dialogs_stay|tst_demo_transfer_window|tst_demo_transfer_supervisor_window)$'
# The media server's test encodes and decodes video in three layers against time bounds: beside other tests of
# the sanitized build its encoders fell minutes behind, so it runs alone, after the others (full unwinding too).
alone_tests='^kit\.sfu\.tst_sfu_loopback$'
mapfile -t selected < <(ctest --test-dir "$build" -N "${filter[@]}" | sed -n 's/^ *Test *#[0-9]*: //p')
full=()
fast=()
alone=()
for name in "${selected[@]}"; do
    if [[ "$name" =~ $alone_tests ]]; then
        alone+=("$name")
    elif [[ "$name" =~ $full_stack_tests ]]; then
        full+=("$name")
    else
        fast+=("$name")
    fi
done
exact() { printf '^(%s)$' "$(printf '%s\n' "$@" | sed 's/\./\\./g' | paste -sd'|')"; }

status=0
# Telephony tests run real SIP peers and media; four at a time keeps their timing honest.
if [[ ${#fast[@]} -gt 0 ]]; then
    ctest --preset sanitize -j "${TEST_JOBS:-4}" -R "$(exact "${fast[@]}")" "$@" || status=$?
fi
if [[ ${#full[@]} -gt 0 ]]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" \
        ctest --preset sanitize -j "${TEST_JOBS:-4}" -R "$(exact "${full[@]}")" "$@" || status=$?
fi
if [[ ${#alone[@]} -gt 0 ]]; then
    # Its longest function waits for several layer changes in turn: more than Qt Test's five minutes per function.
    ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" QTEST_FUNCTION_TIMEOUT=900000 \
        ctest --preset sanitize -j 1 -R "$(exact "${alone[@]}")" "$@" || status=$?
fi

found=$(find "$reports" -type f | sort)
if [[ -n "$found" ]]; then
    echo "Sanitizer reports:" >&2
    while IFS= read -r report; do
        echo "== $report" >&2
        cat "$report" >&2
    done <<<"$found"
    status=1
fi
exit "$status"
