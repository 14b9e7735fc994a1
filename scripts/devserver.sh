#!/usr/bin/env bash
# Runs the development back end in the foreground on https://localhost:8443 (the built-in API
# origin of development builds). Its CA and certificate are made on this machine first
# (.devserver/, never committed). Usage: scripts/devserver.sh   (DEVSERVER_PORT to change the port)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/devserver/scripts/make-certs.sh" "$root/.devserver" >/dev/null
cd "$root"  # node finds tsx in the repository's node_modules
DEVSERVER_CERT_DIR="$root/.devserver" exec node --import tsx tools/devserver/src/main.ts
