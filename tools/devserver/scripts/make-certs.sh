#!/usr/bin/env bash
# Makes the development back end's certificate authority and its server certificate on this
# machine (never committed): .devserver/ca.pem signs .devserver/server.pem for localhost and
# 127.0.0.1. Idempotent: existing files are kept. A second, unrelated CA (.devserver/other-ca.pem)
# lets tests see a server whose certificate the terminal does not trust.
# Usage: tools/devserver/scripts/make-certs.sh [folder]
set -euo pipefail
dir=${1:-"$(cd "$(dirname "$0")/../../.." && pwd)/.devserver"}
mkdir -p "$dir"
cd "$dir"
umask 077
# Tests start several servers at once: one maker at a time, so none reads a half-made file.
exec 9>"$dir/.lock"
flock 9

make_ca() {  # name subject
  [ -f "$1.pem" ] && return 0
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_server() {  # name ca
  [ -f "$1.pem" ] && return 0
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 825 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "Morvat development CA"
make_server server ca
make_ca other-ca "Untrusted test CA"
make_server other-server other-ca
chmod 644 ca.pem
echo "$dir"
