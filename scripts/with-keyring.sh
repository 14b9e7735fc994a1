#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked secret service
# (gnome-keyring-daemon, secrets component only). The daemon ends with the session.
# Usage: scripts/with-keyring.sh COMMAND [ARGS...]
#
# By default the keyring and the command's home are a throw-away folder (for tests). With
# MORVAT_KEYRING_DIR set, the keyring is kept in that folder from one run to the next and the
# command keeps its own HOME and data folder (scripts/run.sh on a machine without a desktop
# session, so that the sign-in survives a restart).
set -euo pipefail
password='morvat-test-keyring'  # an empty one fails to unlock; this keyring is private anyway
if [ -z "${MORVAT_IN_KEYRING_SESSION:-}" ]; then
  if [ -n "${MORVAT_KEYRING_DIR:-}" ]; then
    mkdir -p "$MORVAT_KEYRING_DIR"
    chmod 700 "$MORVAT_KEYRING_DIR"
    MORVAT_IN_KEYRING_SESSION=1 dbus-run-session -- "$0" "$@"
    exit $?
  fi
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  MORVAT_IN_KEYRING_SESSION=1 HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    dbus-run-session -- "$0" "$@"
  exit $?
fi
if [ -n "${MORVAT_KEYRING_DIR:-}" ]; then
  # The daemon keeps its keyrings in $XDG_DATA_HOME/keyrings: only its own data folder moves.
  printf '%s' "$password" | XDG_DATA_HOME="$MORVAT_KEYRING_DIR" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
else
  printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
fi
# The daemon may return before it owns its bus name. A request made before that would have the
# bus start a second daemon, which finds the keyring still being written and asks for a password
# on a screen there is none of: wait for the name (a loaded machine can take seconds).
for _ in $(seq 600); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
"$@"
