#!/usr/bin/env bash
# The native layering, checked on the #include lines of core/, shell/src/ and tools/ (tests too):
#  1. core/ includes nothing of the shell (no shell/src folder or file) and no Qt: it is the
#     library without platform or window;
#  2. only shell/src/desktop/ includes Qt, and of it only web_window.cpp includes Qt WebEngine
#     or WebChannel (each translation unit that does costs ~9 s to compile);
#  3. shell/src/commands/ never includes shell/src/desktop/: the commands run the same under
#     every host;
#  4. no include loop between the folders of shell/src (program files; a test may reach across
#     to the parts it tests together): ports below adapters, adapters below the composition root.
# Prints one line per offence, "file:line: rule: the include", and exits 1; exits 0 when clean.
# Usage: scripts/check-layers.sh [ROOT]   (ROOT: the tree to check, default this repository)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

dirs=()
for d in core shell/src tools; do [ -d "$d" ] && dirs+=("$d"); done
[ ${#dirs[@]} -gt 0 ] || exit 0

# The folders of shell/src and the headers directly in it, which an include may name.
shell_names=$( (find shell/src -mindepth 1 -maxdepth 1 -type d -printf '%f/\n'
                find shell/src -mindepth 1 -maxdepth 1 -type f -name '*.h*' -printf '%f\n') 2>/dev/null | tr '\n' ' ')

report=$(mktemp)
edges=$(mktemp)
trap 'rm -f "$report" "$edges"' EXIT

{ grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.cc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${dirs[@]}" || true; } |
  awk -v names="$shell_names" -v report="$report" -v edges="$edges" '
    BEGIN {
      n = split(names, list, " ")
      for (i = 1; i <= n; i++) {
        if (list[i] ~ /\/$/) folder[substr(list[i], 1, length(list[i]) - 1)] = 1
        else top[list[i]] = 1
      }
    }
    function offence(rule) { printf "%s:%s: %s: %s\n", file, line, rule, shown > report }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      shown = text; sub(/^[ \t]+/, "", shown)
      inc = text; sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", inc); sub(/[>"].*$/, "", inc)

      # The shell/src folder the include names ("." for a header directly in shell/src).
      target = ""
      if (index(inc, "/") > 0) { first = inc; sub(/\/.*/, "", first); if (first in folder) target = first }
      else if (inc in top) target = "."
      qt = (inc ~ /^Q[A-Za-z]*$/ || inc ~ /^Qt[A-Za-z]+\// || inc ~ /^Q[A-Z][A-Za-z]*\.h$/)
      web = (inc ~ /^(Qt)?QWeb(Engine|Channel)/ || inc ~ /^QtWeb(Engine|Channel)/)

      if (file ~ /^core\//) {
        if (target != "") offence("core/ includes the shell")
        if (qt) offence("core/ includes Qt")
      } else if (file ~ /^shell\/src\/desktop\//) {
        if (web && file != "shell/src/desktop/web_window.cpp") offence("only web_window.cpp includes Qt WebEngine")
      } else if (qt) {
        offence("only shell/src/desktop/ includes Qt")
      }
      if (file ~ /^shell\/src\/commands\// && target == "desktop")
        offence("shell/src/commands/ includes shell/src/desktop/")

      if (file ~ /^shell\/src\// && file !~ /_test\.(cpp|hpp)$/ && target != "") {
        from = substr(file, length("shell/src/") + 1)
        if (index(from, "/") > 0) sub(/\/.*/, "", from); else from = "."
        if (from != target) printf "%s %s %s:%s %s\n", from, target, file, line, shown > edges
      }
    }'

# A loop between folders: an include from folder A to folder B is on a loop when B reaches A
# again through includes (transitive closure of the folder graph).
awk -v report="$report" '
  { from[NR] = $1; to[NR] = $2; where[NR] = $3; line[NR] = $0; reach[$1, $2] = 1; node[$1]; node[$2] }
  END {
    for (k in node) for (i in node) if ((i, k) in reach) for (j in node) if ((k, j) in reach) reach[i, j] = 1
    for (e = 1; e <= NR; e++) {
      if ((to[e], from[e]) in reach) {
        shown = line[e]; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", shown)
        printf "%s: include loop between shell/src folders %s and %s: %s\n", where[e], from[e], to[e], shown >> report
      }
    }
  }' "$edges"

if [ -s "$report" ]; then
  cat "$report"
  exit 1
fi
