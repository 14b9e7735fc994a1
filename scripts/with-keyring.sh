#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked secret service
# (gnome-keyring-daemon, secrets component only) and a throw-away keyring folder. The daemon
# ends with the session. Usage: scripts/with-keyring.sh COMMAND [ARGS...]
set -euo pipefail
if [ -z "${MORVAT_IN_KEYRING_SESSION:-}" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  MORVAT_IN_KEYRING_SESSION=1 HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    dbus-run-session -- "$0" "$@"
  exit $?
fi
# An empty password fails to unlock: use a fixed non-empty one for this private keyring.
printf 'morvat-test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
