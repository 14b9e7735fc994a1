#!/usr/bin/env bash
# Tests scripts/check-layers.sh on a small tree of its own: the clean tree passes; each planted
# file that breaks a rule makes it fail and names the file, the line and the rule.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail=0
planted=0

put() {  # put PATH LINE...: writes the lines as the file
  mkdir -p "$tree/$(dirname "$1")"
  local f=$1; shift
  printf '%s\n' "$@" >"$tree/$f"
}

# A clean tree shaped like the real one.
put core/text.hpp '#pragma once' '#include <string>' '#include "core/result.hpp"'
put shell/src/dispatcher.hpp '#pragma once' '#include "core/json.hpp"'
put shell/src/ports/clock.hpp '#pragma once' '#include <cstdint>'
put shell/src/platform/system_clock.hpp '#pragma once' '#include "ports/clock.hpp"'
put shell/src/state/shell_state.hpp '#pragma once' '#include "ports/clock.hpp"'
put shell/src/commands/app.cpp '#include "dispatcher.hpp"' '#include "state/shell_state.hpp"'
put shell/src/compose/compose_shell.cpp '#include "commands/app.hpp"' '#include "platform/system_clock.hpp"'
put shell/src/desktop/web_window.cpp '#include <QWebEngineView>' '#include <QtWebChannel/QWebChannel>'
put shell/src/desktop/bridge.cpp '#include <QObject>' '#include "compose/compose_shell.hpp"'
# A test may include across folders that its program files keep apart.
put shell/src/ports/clock_test.cpp '#include "platform/system_clock.hpp"'
put tools/cli/main.cpp '#include "compose/compose_shell.hpp"'

out=$(bash "$check" "$tree"); rc=$?
if [ $rc -ne 0 ]; then
  echo "FAIL the clean tree is refused (exit $rc): $out"
  fail=1
fi

# plant PATH LINE EXPECTED: the tree with one more file must fail with EXPECTED in the report.
plant() {
  local path=$1 line=$2 expected=$3
  planted=$((planted + 1))
  put "$path" '// planted' "$line"
  out=$(bash "$check" "$tree"); rc=$?
  rm "$tree/$path"
  if [ $rc -ne 1 ] || [[ $out != *"$expected"* ]]; then
    echo "FAIL $path ($line): exit $rc, expected \"$expected\" in:"
    echo "$out"
    fail=1
  fi
}

plant core/bad.cpp '#include "state/shell_state.hpp"' 'core/bad.cpp:2: core/ includes the shell'
plant core/bad.hpp '#include "dispatcher.hpp"' 'core/bad.hpp:2: core/ includes the shell'
plant core/bad_qt.cpp '#include <QString>' 'core/bad_qt.cpp:2: core/ includes Qt'
plant shell/src/state/qt.cpp '#include <QObject>' 'shell/src/state/qt.cpp:2: only shell/src/desktop/ includes Qt'
plant tools/cli/qt.cpp '#include <QtCore/QString>' 'tools/cli/qt.cpp:2: only shell/src/desktop/ includes Qt'
plant shell/src/desktop/view.cpp '#include <QWebEngineView>' \
  'shell/src/desktop/view.cpp:2: only web_window.cpp includes Qt WebEngine'
plant shell/src/desktop/channel.cpp '#include <QWebChannel>' \
  'shell/src/desktop/channel.cpp:2: only web_window.cpp includes Qt WebEngine'
plant shell/src/commands/kiosk.cpp '#include "desktop/web_window.hpp"' \
  'shell/src/commands/kiosk.cpp:2: shell/src/commands/ includes shell/src/desktop/'
plant shell/src/ports/system.hpp '#include "platform/system_clock.hpp"' \
  'shell/src/ports/system.hpp:2: include loop between shell/src folders ports and platform'
plant shell/src/state/registry.hpp '#include "compose/compose_shell.hpp"' \
  'shell/src/state/registry.hpp:2: include loop between shell/src folders state and compose'

[ $fail -eq 0 ] && echo "layering check: the clean tree passes, $planted planted offences are caught"
exit $fail
