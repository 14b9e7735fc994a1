#!/usr/bin/env bash
# The command-line host's contract: output lines and exit statuses.
# Usage: cli_test.sh PATH-TO-morvat-pos-cli
set -uo pipefail
cli=$1
source "$(dirname "$0")/test_lib.sh"

out=$("$cli" --root "$root" invoke App_State); rc=$?
check "unknown command output" '"Command App_State not found"' "$out"
check "unknown command status" 2 "$rc"
for d in data diagnostics logs; do
  [ -d "$root/$d" ] || { echo "FAIL folder $d not created"; fail=1; }
done

out=$(printf 'nope null\n\nApp_State\n' | "$cli" --root "$root" script); rc=$?
check "script answers" $'err "Command nope not found"\nerr "Command App_State not found"' "$out"
check "script status" 0 "$rc"

"$cli" --root "$root" >/dev/null 2>&1; check "usage status" 64 "$?"

# The snapshot of an empty app folder.
empty=$(mktemp -d)
out=$("$cli" --root "$empty" invoke app_state); rc=$?
check "app_state status" 0 "$rc"
case "$out" in
  '{"version":"0.3.2","os":"linux","printing_supported":true,"api_origin":"https://'*'","web_origin":"https://'*'","activation":null,"settings":{"printer":null,"paper":"80","drawer_pulse":false,"autostart":false,"kiosk":false,"language":"ar"},"database":{"status":"none"},"clock_trusted":true,"updates_configured":false,"free_disk_bytes":'*'}') ;;
  *) echo "FAIL app_state on an empty folder: $out"; fail=1 ;;
esac
rm -rf "$empty"

# Diagnostics of a fresh app folder: the members in order, and an export whose bytes are its
# own value in the pretty layout (json.dumps with indent=2 and ensure_ascii=False writes it too).
empty=$(mktemp -d)
out=$("$cli" --root "$empty" invoke diagnostics_snapshot); rc=$?
check "diagnostics_snapshot status" 0 "$rc"
python3 - "$out" <<'PY' || { echo "FAIL diagnostics_snapshot: $out"; fail=1; }
import json, sys
doc = json.loads(sys.argv[1])
assert list(doc) == ["generated_at", "versions", "api_origin", "web_origin", "updates_configured", "activation",
                     "database", "store", "settings", "printing_supported", "printers", "session_store",
                     "has_session", "busy", "free_disk_bytes", "log_tail"], list(doc)
assert doc["versions"]["os"] == "linux x86_64" and doc["versions"]["webview"] is None, doc["versions"]
assert doc["activation"] is None and doc["database"] == {"status": "none"}, doc
assert doc["store"] == {"error": "NOT_ACTIVATED"} and doc["session_store"] == "os_credential_store", doc
PY
out=$(MORVAT_OPEN_LOG="$empty/opened" "$cli" --root "$empty" invoke diagnostics_export '{}'); rc=$?
check "diagnostics_export status" 0 "$rc"
python3 - "$out" "$empty" <<'PY' || { echo "FAIL diagnostics_export: $out"; fail=1; }
import json, os, sys
path = json.loads(sys.argv[1])["path"]
root = sys.argv[2]
assert os.path.dirname(path) == os.path.join(root, "diagnostics") and os.path.basename(path).startswith("morvat-diagnostics-"), path
raw = open(path, "rb").read()
assert raw == json.dumps(json.loads(raw), indent=2, ensure_ascii=False).encode("utf-8"), raw[:200]
assert open(os.path.join(root, "opened")).read() == path + "\n"
PY
rm -rf "$empty"

# Settings through the host: saved exactly, refused without a trace, the busy flag lives
# across the lines of one script, the per-user autostart entry follows the setting.
export XDG_CONFIG_HOME="$root/config" MORVAT_OPEN_LOG="$root/opened"
set_args='{"settings":{"printer":null,"paper":"58","drawer_pulse":true,"autostart":true,"kiosk":false,"language":"en"}}'
out=$("$cli" --root "$root" invoke settings_set "$set_args")
check "settings_set answer" '{"printer":null,"paper":"58","drawer_pulse":true,"autostart":true,"kiosk":false,"language":"en"}' "$out"
check "settings.json" $'{\n  "printer_name": null,\n  "paper": "58",\n  "drawer_pulse": true,\n  "autostart": true,\n  "kiosk": false,\n  "language": "en"\n}x' "$(cat "$root/settings.json"; echo x)"
grep -q '^Exec=".*/morvat-pos" --autostart$' "$root/config/autostart/morvat-pos.desktop" || { echo "FAIL autostart entry"; fail=1; }
before=$(cat "$root/settings.json")
out=$("$cli" --root "$root" invoke settings_set '{"settings":{"printer":null,"paper":"60","drawer_pulse":true,"autostart":false,"kiosk":false,"language":"en"}}'); rc=$?
check "paper 60 status" 2 "$rc"
check "paper 60 leaves the file" "$before" "$(cat "$root/settings.json")"
[ -f "$root/config/autostart/morvat-pos.desktop" ] || { echo "FAIL refused call removed autostart"; fail=1; }
out=$("$cli" --root "$root" invoke settings_set '{"settings":{"printer":null,"paper":"80","drawer_pulse":true,"autostart":false,"kiosk":false,"language":"en","x":1}}'); rc=$?
check "unknown member status" 2 "$rc"
check "unknown member leaves the file" "$before" "$(cat "$root/settings.json")"

out=$(printf 'app_set_busy {"busy":true}\napp_exit\napp_set_busy [false]\napp_exit null\nopen_web {"target":"signup"}\n' | "$cli" --root "$root" script)
check "busy across lines" $'ok null\nerr {"code":"BUSY","message":"orders or payments are still being sent"}\nok null\nok null\nok null' "$out"
case "$(cat "$root/opened")" in
  https://*/signup) ;;
  *) echo "FAIL open_web opened $(cat "$root/opened")"; fail=1 ;;
esac

exit $fail
