#!/usr/bin/env bash
# Regenerates the committed images under assets/ from make_images.cpp (needs qt6-base-dev and fonts-inter).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -fPIC -O1 "$here/make_images.cpp" -o "$tmp/make_images" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/make_images" "$here/.."
