#!/usr/bin/env bash
# Runs a command beside a private CUPS scheduler and stops the scheduler again by its PID.
# Usage: scripts/with-cups.sh CMD [ARGS...]
#
# The scheduler has its own configuration, folder, socket and loopback port (never the
# machine's, and never rewritten by cupsctl) and runs as lp (as the calling user when that is
# not root). Its two raw queues, receipt80 (the default) and receipt58, print on a capture
# backend that writes each job's bytes whole to {capture}/{queue}-{job}.bin, and the job's
# title to {capture}/{queue}-{job}.title before it.
#
# The command sees:
#   CUPS_SERVER            the scheduler's socket (libcups and the lp tools use it)
#   MORVAT_CUPS_CAPTURE    the capture folder
#   MORVAT_CUPSD_PID       the scheduler's process (a test may stop and continue it)
#   MORVAT_CUPS_PORT       its loopback port
# Set MORVAT_CUPS_CAPTURE before the call to name the capture folder (it is kept afterwards),
# MORVAT_CUPS_PDF_NAMES=1 to name a job that is a PDF {queue}-{job}.pdf instead, and
# MORVAT_CUPS_QUEUES to other queue names ("receipt80 receipt58" by default; the first is the
# default queue, a name with 58 in it is a 58 mm printer).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d /tmp/morvat-cups-XXXXXX)
chmod 755 "$dir"
capture=${MORVAT_CUPS_CAPTURE:-$dir/capture}
mkdir -p "$capture"
capture=$(cd "$capture" && pwd)
cupsd_pid=""
cleanup() {
  if [ -n "$cupsd_pid" ]; then
    kill -CONT "$cupsd_pid" 2>/dev/null || true
    kill -TERM "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

if [ "$(id -u)" -eq 0 ]; then
  user=lp group=lp
  chown lp:lp "$capture"
else
  user=$(id -un) group=$(id -gn)
fi

# The programs of the machine's CUPS, with a backend folder of our own holding the capture
# backend only.
mkdir -p "$dir/lib/backend" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log"
for sub in /usr/lib/cups/*; do
  [ "$(basename "$sub")" = backend ] || ln -s "$sub" "$dir/lib/$(basename "$sub")"
done
cat > "$dir/lib/backend/capture" <<'EOF'
#!/bin/sh
# CUPS backend: writes the job's bytes to {folder}/{queue}-{job}.bin (DEVICE_URI capture:{folder},
# "?pdf" after it names a PDF .pdf), and first its title ($3) to {queue}-{job}.title. Each file
# appears whole: written aside, then renamed.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Morvat capture"'
  exit 0
fi
uri=${DEVICE_URI#capture:}
folder=${uri%%\?*}
name="$PRINTER-$1"
umask 022
part="$folder/.$name.part"
printf '%s' "$3" > "$part" && mv "$part" "$folder/$name.title" || exit 1
if [ $# -ge 6 ]; then cat "$6" > "$part" || exit 1; else cat > "$part" || exit 1; fi
ext=bin
if [ "$uri" != "$folder" ] && [ "$(head -c 4 "$part")" = "%PDF" ]; then ext=pdf; fi
mv "$part" "$folder/$name.$ext" || exit 1
exit 0
EOF
chmod 755 "$dir/lib/backend/capture"

port=$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})")
socket="$dir/cups.sock"
uri="capture:$capture"
[ "${MORVAT_CUPS_PDF_NAMES:-}" = 1 ] && uri="$uri?pdf"

cat > "$dir/cupsd.conf" <<EOF
Listen $socket
Listen 127.0.0.1:$port
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat > "$dir/cups-files.conf" <<EOF
ServerRoot $dir
ServerBin $dir/lib
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User $user
Group $group
EOF
tag=DefaultPrinter
for queue in ${MORVAT_CUPS_QUEUES:-receipt80 receipt58}; do
  width=80
  case $queue in *58*) width=58 ;; esac
  printf '<%s %s>\nInfo Receipt printer %s mm\nDeviceURI %s\nState Idle\nAccepting Yes\nShared No\n</%s>\n' \
    "$tag" "$queue" "$width" "$uri" "$tag" >> "$dir/printers.conf"
  tag=Printer
done

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
cupsd_pid=$!
for _ in $(seq 1 200); do
  if lpstat -h "$socket" -r 2>/dev/null | grep -q "is running"; then break; fi
  if ! kill -0 "$cupsd_pid" 2>/dev/null; then
    echo "with-cups: the private scheduler did not start:" >&2
    cat "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.05
done

export CUPS_SERVER="$socket" MORVAT_CUPS_CAPTURE="$capture" MORVAT_CUPSD_PID="$cupsd_pid"
export MORVAT_CUPS_PORT="$port"
status=0
"$@" || status=$?
exit "$status"
