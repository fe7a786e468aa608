#!/bin/bash
# Rings the agent's real window again and again and follows the program's resident memory, as an agent's day of
# calls would: the demo (stand-in and PBX), the program of a build signed in as the demo agent on a virtual X server
# managed by openbox, a sound server of its own whose default loudspeaker is a null sink, and a long ringtone (a
# generated MP3) chosen in Ajustes > Audio > Timbre > "Elegir archivo" with the pointer and keyboard.
# Each ring is a call from the demo's customer 2001 that sounds a few seconds and is then rejected with the keyboard
# (Tab, Space); every tenth is answered (Shift+Tab, Space) and hung up (Ctrl+D) after 3 s, and the fourth of every ten
# comes from the echo party 2002 and is given up by the caller after ringing (20 s on rings 4, 24, 44..., else 4 s).
# After each call the wrap-up dialog is skipped (Escape); with BENCH_WRAP_UP=keep it is left, so that the next calls'
# wrap-ups wait behind it and only the rings come and go (no call is then answered: the wrap-up left over a live call
# keeps Ctrl+D from hanging it up). Every ring is checked to sound (the program's stream at the sound server; on the
# first, the ringtone's own 1100 Hz tone) and to stop once the call no longer rings.
# Usage: bench/bench_ring_memory.sh [build-dir] [rings] [ringtone-seconds]
#        (build dir default: build/dev, which has the program's settings library of the test build; 50 rings; a
#        240 s ringtone)
# Prints one line per ring (resident memory, of which anonymous and file-backed, threads, mappings, open files,
# once the ring has stopped and the wrap-up is skipped), then the resident memory after rings 1, 10, 25 and the
# last, and the growth per ring from ring 1, from ring 10 and over the last twenty rings to the last.
# A row "0 before" gives the memory once signed in with the ringtone chosen, before any ring.
# Ports: TERVANIS_STANDIN_PORT and TERVANIS_DEMO_SIP_UDP_PORT (the PBX takes it and the next three), free ones when
# unset. BENCH_CPUS=list runs it on those cores only (taskset -c, e.g. 6,7, away from other work); BENCH_SHOTS=folder keeps pictures of the
# set-up's steps.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "${1:-}" != --inside ]; then
    build="$(cd "${1:-$top/build/dev}" && pwd)"
    rings=${2:-50}
    seconds=${3:-240}
    if ! [[ "$rings" =~ ^[0-9]+$ && "$rings" -ge 1 && "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 10 ]]; then
        echo "usage: bench/bench_ring_memory.sh [build-dir] [rings >= 1] [ringtone-seconds >= 10]" >&2
        exit 2
    fi
    missing=()
    for program in xdotool openbox pulseaudio pactl parecord gst-launch-1.0 python3 xvfb-run dbus-run-session \
        gnome-keyring-daemon; do
        command -v "$program" >/dev/null 2>&1 || missing+=("$program")
    done
    PATH="$PATH:/usr/sbin:/sbin" command -v kamailio >/dev/null 2>&1 || missing+=(kamailio)
    command -v baresip >/dev/null 2>&1 || missing+=(baresip)
    if ((${#missing[@]} > 0)); then
        echo "bench_ring_memory: not installed: ${missing[*]}" >&2
        exit 1
    fi
    for needed in src/tervanis tests/tervanis_standin tests/program-settings/libtervanis_build_config.so; do
        if [ ! -e "$build/$needed" ]; then
            echo "bench_ring_memory: $build/$needed is missing: build the dev preset with its tests" \
                "(TARGETS=\"demo tervanis_test_program_settings\" bash scripts/build.sh)" >&2
            exit 1
        fi
    done
    # A keyring of the session's own with a password stores the remembered session at once, where the session's
    # throwaway keyring would ask in a prompt.
    pin=()
    [ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")
    exec "${pin[@]}" bash "$top/scripts/desktop-session.sh" bash -c '
        printf bench | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null
        gdbus wait --session --timeout 5 org.freedesktop.secrets
        exec "$@"' bench bash "${BASH_SOURCE[0]}" --inside "$build" "$rings" "$seconds"
fi

build=$2
rings=$3
seconds=$4
work=$(mktemp -d)
started=()
cleanup() {
    local pid
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        pid=${started[i]}
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "bench_ring_memory: $*" >&2
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log" >&2
    # What the screen showed, for the reason.
    if command -v import >/dev/null 2>&1 && import -window root "${TMPDIR:-/tmp}/bench_ring_memory-failed.png"; then
        echo "bench_ring_memory: the screen then: ${TMPDIR:-/tmp}/bench_ring_memory-failed.png" >&2
    fi
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
within() {
    local deadline=$(($(date +%s%N) + $1 * 100000000))
    shift
    while ! "$@"; do
        (($(date +%s%N) < deadline)) || return 1
        sleep 0.1
    done
}

# The program's data, settings and caches in a home of the run's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >/dev/null 2>&1 &
started+=($!)
within 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' || fail "openbox did not start"

# The sound server: a null sink as the default loudspeaker, whose monitor records what the program plays.
mkdir -p "$work/pulse"
cat >"$work/pulse/daemon.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native
load-module module-null-sink sink_name=speaker
set-default-sink speaker
load-module module-null-sink sink_name=headset_mic
set-default-source headset_mic.monitor
EOF
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no -F "$work/pulse/daemon.pa" >"$work/pulse.log" 2>&1 &
started+=($!)
export PULSE_SERVER="unix:$work/pulse/native"
within 100 pactl info >/dev/null 2>&1 || fail "the sound server did not start"

# The long ringtone: a song-sized MP3 of an 1100 Hz tone.
ringtone="$work/ringtone-long.mp3"
gst-launch-1.0 -q audiotestsrc wave=sine freq=1100 volume=0.4 samplesperbuffer=4410 num-buffers=$((seconds * 10)) \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc target=bitrate cbr=true bitrate=192 \
    ! filesink location="$ringtone" || fail "gst-launch-1.0 could not write the ringtone"

free_port() { # a free TCP and UDP port, followed by count-1 free ones
    python3 - "$1" <<'PY'
import random, socket, sys
count = int(sys.argv[1])
for _ in range(200):
    base = random.randint(30000, 60000 - count)
    try:
        held = []
        for port in range(base, base + count):
            for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
                s = socket.socket(socket.AF_INET, kind)
                s.bind(("127.0.0.1", port))
                held.append(s)
        print(base)
        break
    except OSError:
        pass
    finally:
        for s in held:
            s.close()
PY
}
port=${TERVANIS_STANDIN_PORT:-$(free_port 1)}
sip=${TERVANIS_DEMO_SIP_UDP_PORT:-$(free_port 4)}
export TERVANIS_DEMO_SIP_UDP_PORT=$sip TERVANIS_DEMO_SIP_TLS_PORT=$((sip + 1)) TERVANIS_DEMO_SIP_WSS_PORT=$((sip + 2))
export TERVANIS_DEMO_SIP_CONTROL_PORT=$((sip + 3)) TERVANIS_DEMO_SIP_DIR="$work/sip"
unset TERVANIS_DEMO_SCALE TERVANIS_DEMO_ACTIVITY TERVANIS_DEMO_SIP

bash "$top/scripts/gen_ca.sh" "$work/tls" >/dev/null 2>&1 || fail "no CA for the demo"
bash "$top/scripts/demo-stack.sh" "$build" "$port" "$work/tls" >"$work/stack.log" 2>&1 &
started+=($!)
within 900 grep -q "Platform stand-in ready" "$work/stack.log" \
    || fail "the demo did not start: $(tail -5 "$work/stack.log")"

# The program as a test points it at the stand-in: its platform settings from the test build's library.
LD_LIBRARY_PATH="$build/tests/program-settings" \
    TERVANIS_TEST_API_BASE_URL="https://127.0.0.1:$port/api/v1" TERVANIS_TEST_WEB_BASE_URL="https://127.0.0.1:$port" \
    TERVANIS_TEST_DEFAULT_WEB_HOST="127.0.0.1:$port" TERVANIS_TEST_EXTRA_CA_FILE="$work/tls/ca.pem" \
    PJW_CA_FILE="$work/tls/ca.pem" "$build/src/tervanis" >"$work/app.log" 2>&1 &
app=$!
started+=($app)
window=
find_window() {
    window=$(xdotool search --onlyvisible --pid "$app" --name '^Tervanis$' 2>/dev/null | head -n1)
    [ -n "$window" ]
}
within 600 find_window || fail "the program shows no window"
# The places clicked below are those of a 1600x900 window.
xdotool windowmove "$window" 0 0 windowsize "$window" 1600 900
log="$XDG_DATA_HOME/tervanis_softphone/crash.log"
within 600 grep -qas "(SessionStore" "$log" || fail "the sign-in page did not come up"
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# BENCH_SHOTS=folder keeps a picture of the screen after each step of the set-up.
shot() { [ -z "${BENCH_SHOTS:-}" ] || import -window root "$BENCH_SHOTS/$1.png"; }

# Registered once the PBX relays an OPTIONS for 1001 instead of answering 404.
registered() {
    python3 - "$sip" <<'PY'
import random, socket, sys
port = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.settimeout(0.5)
tag = "%08x" % random.getrandbits(32)
target = "sip:1001@127.0.0.1:%d" % port
request = ("OPTIONS %s SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK%s;rport\r\nMax-Forwards: 70\r\n"
           "From: <sip:probe@probe.invalid>;tag=%s\r\nTo: <%s>\r\nCall-ID: %s@probe.invalid\r\nCSeq: 1 OPTIONS\r\n"
           "Content-Length: 0\r\n\r\n") % (target, s.getsockname()[1], tag, tag, target, tag)
s.sendto(request.encode(), ("127.0.0.1", port))
try:
    while True:
        answer = s.recv(65535).decode(errors="replace").split(" ", 2)
        if len(answer) > 1 and answer[1].isdigit() and int(answer[1]) >= 200:
            sys.exit(0 if int(answer[1]) != 404 else 1)
except socket.timeout:
    sys.exit(1)
PY
}
# The agent signs in: the e-mail field, Tab to the password, Enter. The page may take keys a moment after it shows:
# what was typed too early is typed again. The field is clicked where it lies both before and after a failed try
# (the card grows by its error lines and moves up).
signed_in=
for attempt in 1 2 3; do
    click 1243 350
    xdotool key ctrl+a
    xdotool type --delay 20 agente@demo.tervanis.test
    xdotool key Tab ctrl+a
    xdotool type --delay 20 Demo-1234
    xdotool key Return
    if within 300 registered; then
        signed_in=1
        break
    fi
done
[ -n "$signed_in" ] || fail "the agent's extension did not register"
shot 1-signed-in

# Ajustes (the rail's last entry) opens on its Audio tab; the ringtone's list ends with "Elegir archivo".
click 72 788
sleep 2
shot 2-settings
click 1088 410
sleep 1
shot 3-ringtone-list
xdotool key End Return
within 100 sh -c "xdotool search --onlyvisible --name '^Elegir archivo' >/dev/null 2>&1" \
    || fail "the file dialog of the ringtone did not open"
xdotool type --delay 10 "$ringtone"
xdotool key Return
within 100 sh -c "! xdotool search --onlyvisible --name '^Elegir archivo' >/dev/null 2>&1" \
    || fail "the file dialog did not take the ringtone"
shot 4-ringtone-chosen
# Back to the dialler, as after choosing.
click 72 112

# The calls the caller gives up come from the demo's echo party (2002), driven through its own control socket: a
# second connection there takes the place of the demo's, which then drives that party no more, so the tone party
# (2001) the demo rings with stays the demo's.
echo_port=$(sed -n 's/^ctrl_tcp_listen[[:space:]]*127.0.0.1://p' "$work/sip/baresip-2002/config")
echo_party() { # command [params]: true once the party said ok
    python3 - "$echo_port" "$1" "${2:-}" <<'PY'
import json, socket, sys
port, command, params = int(sys.argv[1]), sys.argv[2], sys.argv[3]
body = json.dumps({"command": command, "params": params, "token": "bench"}).encode()
with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
    s.sendall(b"%d:%s," % (len(body), body))
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            sys.exit(1)
        data += chunk
        # Netstrings: the reply to this command, among the party's events.
        while b":" in data:
            length, rest = data.split(b":", 1)
            if len(rest) < int(length) + 1:
                break
            message, data = json.loads(rest[: int(length)]), rest[int(length) + 1 :]
            if message.get("response") and message.get("token") == "bench":
                sys.exit(0 if message.get("ok") else 1)
PY
}
# The ringtone's streams at the sound server (the call's own sound is another client's).
our_streams() { pactl list sink-inputs 2>/dev/null | grep -c "application.name = \"QtPulseAudio:$app\"" || true; }
ringing() { (($(our_streams) > 0)); }
silent() { (($(our_streams) == 0)); }
# The loudest frequency near 1100 Hz of what the loudspeaker played in the last half second, read from its monitor.
ringtone_heard() {
    timeout 1 parecord --device=speaker.monitor --raw --format=s16le --rate=44100 --channels=1 "$work/heard.raw" \
        >/dev/null 2>&1 || true
    python3 - "$work/heard.raw" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()[-44100:]
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
if len(samples) < 4000:
    sys.exit(1)
def power(hz):
    w = 2 * math.pi * hz / 44100
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + c * s1 - s2, s1
    return s1 * s1 + s2 * s2 - c * s1 * s2
ours, other = power(1100), max(power(440), power(800), power(1400))
sys.exit(0 if ours > 100 * max(other, 1.0) else 1)
PY
}
status_field() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$app/status"; }

row() {
    printf '%-5s %-9s %9s %9s %9s %8s %6s %5s\n' "$1" "$2" "$(status_field VmRSS)" "$(status_field RssAnon)" \
        "$(status_field RssFile)" "$(status_field Threads)" "$(wc -l <"/proc/$app/maps")" \
        "$(find "/proc/$app/fd" -mindepth 1 2>/dev/null | wc -l)"
}
printf '%-5s %-9s %9s %9s %9s %8s %6s %5s\n' ring how rss_kb anon_kb file_kb threads maps fds
# Before the first ring: signed in, the ringtone chosen, the dialler shown.
sleep 3
row 0 before
declare -A rss_at
for ((ring = 1; ring <= rings; ring++)); do
    if ((ring % 10 == 0)) && [ "${BENCH_WRAP_UP:-skip}" != keep ]; then
        how=answered
    elif ((ring % 10 == 4)); then
        how=cancelled
    else
        how=rejected
    fi
    if [ "$how" = cancelled ]; then
        echo_party dial "sip:1001@127.0.0.1:$sip" || fail "ring $ring: the echo party could not call the agent"
    else
        bash "$top/scripts/demo-call.sh" 2001 >/dev/null || fail "ring $ring: the demo could not call the agent"
    fi
    within 100 ringing || fail "ring $ring: the ringtone did not sound"
    if ((ring == 1)); then
        within 50 ringtone_heard || fail "the first ring does not sound the chosen ringtone"
    fi
    case $how in
    rejected)
        sleep 3
        xdotool key Tab space
        ;;
    answered)
        sleep 3
        xdotool key shift+Tab space
        within 100 silent || fail "ring $ring: the ringtone kept sounding after the answer"
        sleep 3
        xdotool key ctrl+d
        ;;
    cancelled)
        if ((ring % 20 == 4)); then sleep 20; else sleep 4; fi
        echo_party hangup || fail "ring $ring: the echo party could not hang up"
        ;;
    esac
    within 100 silent || fail "ring $ring ($how): the ringtone kept sounding"
    # The wrap-up dialog comes up once the call has ended; the agent skips it.
    sleep 1.5
    if [ "${BENCH_WRAP_UP:-skip}" != keep ]; then
        xdotool key Escape
    fi
    sleep 1.5
    rss_at[$ring]=$(status_field VmRSS)
    row "$ring" "$how"
done

echo
for at in 1 10 25 "$rings"; do
    if ((at <= rings)) && [ -n "${rss_at[$at]:-}" ]; then
        awk -v at="$at" -v kb="${rss_at[$at]}" 'BEGIN { printf "resident after ring %-3s %8.1f MiB\n", at, kb / 1024 }'
    fi
done
if ((rings > 1)); then
    awk -v n="$rings" -v a="${rss_at[1]}" -v b="${rss_at[$rings]}" \
        'BEGIN { printf "growth per ring, rings 1 to %s: %+.1f KiB\n", n, (b - a) / (n - 1) }'
fi
if ((rings > 10)); then
    awk -v n="$rings" -v a="${rss_at[10]}" -v b="${rss_at[$rings]}" \
        'BEGIN { printf "growth per ring, rings 10 to %s: %+.1f KiB\n", n, (b - a) / (n - 10) }'
fi
# Whether the growth has levelled off: over the last twenty rings.
if ((rings > 30)); then
    awk -v n="$rings" -v a="${rss_at[$((rings - 20))]}" -v b="${rss_at[$rings]}" \
        'BEGIN { printf "growth per ring, rings %s to %s: %+.1f KiB\n", n - 20, n, (b - a) / 20 }'
fi
