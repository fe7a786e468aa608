#!/usr/bin/env bash
# Generates the local certificate authority and the certificates the platform stand-in serves:
#   ca.pem                        the CA the application and the tests trust (TERVANIS_EXTRA_CA_FILE)
#   server.pem/.key               127.0.0.1 and localhost, signed by that CA
#   wronghost.pem/.key            a name that is not this host, signed by that CA (tests)
#   untrusted.pem/.key            127.0.0.1 signed by another, unknown CA (tests)
# Usage: gen_ca.sh DIR. Does nothing when DIR already holds them; safe to run concurrently.
set -euo pipefail
dir="$(realpath -m "${1:?usage: gen_ca.sh DIR}")"
if [ -s "$dir/ca.pem" ] && [ -s "$dir/server.pem" ] && [ -s "$dir/untrusted.pem" ] && [ -s "$dir/wronghost.pem" ]; then
    exit 0
fi
mkdir -p "$(dirname "$dir")"
work="$(mktemp -d "$dir.tmp.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
umask 077

make_ca() { # name subject
    openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -sha256 -days 3650 \
        -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_leaf() { # name ca subjectAltName
    openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -sha256 \
        -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -sha256 -days 825 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}

make_ca ca "Tervanis local stand-in CA"
make_leaf server ca "IP:127.0.0.1,DNS:localhost"
make_leaf wronghost ca "DNS:wrong-host.invalid"
make_ca other-ca "Unknown test CA"
make_leaf untrusted other-ca "IP:127.0.0.1,DNS:localhost"
rm -f ./*.srl other-ca.key
chmod 644 ./*.pem

# Another process may have won the race; its files are as good as ours (the trap removes ours).
cd /
if mv -T "$work" "$dir" 2>/dev/null; then
    trap - EXIT
elif [ ! -s "$dir/ca.pem" ]; then
    echo "gen_ca: cannot create $dir" >&2
    exit 1
fi
