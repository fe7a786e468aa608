#!/usr/bin/env bash
# Regenerates the committed sounds under assets/sounds/ as plain synthesised tones (needs ffmpeg with
# libmp3lame). Each expression is a sum of sines shaped by an envelope over time t.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/sounds"
mkdir -p "$out"

tone() { # name duration expression [codec options...]
    local name="$1" duration="$2" expr="$3"
    shift 3
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "aevalsrc=exprs='$expr':s=16000:d=$duration" -ac 1 "$@" "$out/$name"
}

# Clásico: the two short bursts of a desk phone (440 + 480 Hz), then a pause; the player loops it.
tone ringtone.wav 3 \
    '0.35*(sin(2*PI*440*t)+sin(2*PI*480*t))*(between(t,0,0.4)+between(t,0.6,1.0))' -c:a pcm_s16le
# Timbre: three chime notes with a soft decay.
tone Ringtone.mp3 2.4 \
    '0.5*(sin(2*PI*660*t)*exp(-6*t)*between(t,0,0.4)+sin(2*PI*880*(t-0.4))*exp(-6*(t-0.4))*between(t,0.4,0.8)+sin(2*PI*990*(t-0.8))*exp(-4*(t-0.8))*between(t,0.8,1.6))' \
    -c:a libmp3lame -b:a 48k
# Llamada larga: one long European ring tone (425 Hz) with a light tremolo, then a pause.
tone call.mp3 4 \
    '0.5*sin(2*PI*425*t)*(0.8+0.2*sin(2*PI*20*t))*between(t,0,1.5)' -c:a libmp3lame -b:a 48k
# Notificación: a short rising two-note chime.
tone notification.mp3 0.6 \
    '0.5*(sin(2*PI*880*t)*between(t,0,0.15)+sin(2*PI*1320*(t-0.15))*exp(-8*(t-0.15))*between(t,0.15,0.6))' \
    -c:a libmp3lame -b:a 48k
# Mención: three quick ascending blips.
tone mention.mp3 0.5 \
    '0.45*(sin(2*PI*988*t)*between(t,0,0.08)+sin(2*PI*1175*t)*between(t,0.12,0.2)+sin(2*PI*1568*t)*exp(-10*(t-0.24))*between(t,0.24,0.5))' \
    -c:a libmp3lame -b:a 48k
