#!/bin/sh
# Installs the desktop entry for the current user and makes the application the handler of tel:, callto:, sip:
# and tervanis: links. Usage: install-desktop-entry.sh [path-to-executable]   (default: build/dev/src/tervanis)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/dev/src/tervanis}
case $program in
/*) ;;
*) program=$(pwd)/$program ;;
esac
if [ ! -x "$program" ]; then
    echo "not an executable: $program" >&2
    exit 1
fi

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
applications=$data_home/applications
entry=tervanis.desktop
mkdir -p "$applications" "$config_home"

# Exec takes the path quoted, with the characters the desktop-entry format escapes inside quotes.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')
sed -e "s|^Exec=.*|Exec=\"$(printf '%s' "$quoted" | sed -e 's/[\\|&]/\\&/g')\" %u|" \
    "$here/$entry" >"$applications/$entry.tmp"
mv "$applications/$entry.tmp" "$applications/$entry"

if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$applications" >/dev/null 2>&1 || true
fi

# Default handler for each scheme, in the user's mimeapps.list ([Default Applications] group).
mimeapps=$config_home/mimeapps.list
[ -f "$mimeapps" ] || printf '[Default Applications]\n' >"$mimeapps"
for scheme in tel callto sip tervanis; do
    key="x-scheme-handler/$scheme"
    awk -v key="$key" -v value="$entry" '
        BEGIN { done = 0; group = "" }
        /^\[/ {
            if (group == "[Default Applications]" && !done) { print key "=" value; done = 1 }
            group = $0; print; next
        }
        group == "[Default Applications]" && index($0, key "=") == 1 { if (!done) { print key "=" value; done = 1 } next }
        { print }
        END {
            if (!done) {
                if (group != "[Default Applications]") print "[Default Applications]"
                print key "=" value
            }
        }' "$mimeapps" >"$mimeapps.tmp"
    mv "$mimeapps.tmp" "$mimeapps"
done

echo "installed $applications/$entry for $program"
