#!/bin/bash
# Runs a command in a desktop session of its own: a virtual X server, a private session bus and a throwaway
# keyring with an empty password, unlocked before the command starts. Without that keyring the session's secret
# service asks for a new keyring's password in a prompt nobody answers, and every start of the application waits
# on it when it quits. Nothing of the caller's session (bus, keyring, display) is touched.
# Usage: scripts/desktop-session.sh command [arguments...]
set -euo pipefail
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
# The secret service is started by the private bus with the bus's environment: its keyrings go to the
# throwaway folder.
XDG_DATA_HOME=$keyring_home xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
    printf "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' session "$@"
