#!/bin/sh
# Bounded memory on hostile replay files: the program (headless) replays
#   1. a short drive, for the baseline,
#   2. one line of 2 GiB (a record identifier, then NUL bytes, made as a sparse file), then a
#      normal record,
#   3. very many short lines (non-records and records),
# and its peak resident memory (GNU time's %M) must stay within FUZZ_RSS_MARGIN_KB (default
# 32 MiB) of the baseline. A line longer than line_limit (1 MiB) is cut there: its first MiB is
# the line, the rest is dropped, and the next line is read as usual; so case 2 shows two
# records.
#
# Usage: fuzz/memory_check.sh [path/to/gpsview]   (default build/gpsview)
set -eu
bin=${1:-build/gpsview}
margin_kb=${FUZZ_RSS_MARGIN_KB:-32768}
short_lines=${FUZZ_SHORT_LINES:-20000000}
case "$bin" in /*) ;; *) bin="$(pwd)/$bin" ;; esac
[ -x "$bin" ] || { echo "memory check: no program at $bin" >&2; exit 1; }
/usr/bin/time -f %M true >/dev/null 2>&1 || { echo "memory check: GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/gv-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

record="SONY739501033090507N3539291E13944288  123 120900000000000000C4ADDJSFMEEBFKHFCFJIDDBGKGaDHMIJEIaCCAEbbaAB00000"
printf 'wait prompt\nline 0\nwait prompt\nline drive.log\nwait prompt\nline 259,112\nwait prompt\nline 0\nwait prompt\nline 1\nkey e\n' > script

# Runs the replay of $1 as drive.log; sets peak_kb, records (displayed) and seconds.
replay() {
  ln -sf "$1" drive.log
  start=$(date +%s)
  status=0
  /usr/bin/time -o rss -f %M "$bin" --headless --script script --snap-dir . --events events \
    > out 2> err || status=$?
  seconds=$(( $(date +%s) - start ))
  peak_kb=$(tail -n 1 rss)
  records=$(sed -n 's/^\([0-9]*\) exit .*/\1/p' events)
  if [ "$status" -ne 0 ]; then
    echo "memory check: replay of $1 ended with status $status" >&2
    cat err >&2
    exit 1
  fi
}

failed=0
check() {  # name, expected records
  verdict=ok
  [ "$peak_kb" -le $((base_kb + margin_kb)) ] || { verdict="TOO MUCH MEMORY"; failed=1; }
  [ "$records" = "$2" ] || { verdict="$verdict, $records records instead of $2"; failed=1; }
  echo "memory check: $1: peak RSS $peak_kb KiB (baseline $base_kb), $records records, ${seconds}s: $verdict"
}

for k in 1 2 3 4 5 6 7 8 9 10; do printf '%s\r\n' "$record"; done > small.log
replay "$work/small.log"
base_kb=$peak_kb
echo "memory check: baseline: peak RSS $base_kb KiB, $records records"

# 2. One line of 2 GiB. Made sparse, it takes almost no disk; where the file system cannot
# hold it sparse and lacks the room, the case is skipped.
big=$((2 * 1024 * 1024 * 1024))
printf 'SONY73' > long.log
if truncate -s "$big" long.log 2>/dev/null && printf '\r\n%s\r\n' "$record" >> long.log; then
  used_kb=$(du -k long.log | cut -f1)
  free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
  if [ "$used_kb" -lt 65536 ] || [ "$free_kb" -gt $((3 * 1024 * 1024)) ]; then
    replay "$work/long.log"
    check "one line of 2 GiB" 2
  else
    echo "memory check: one line of 2 GiB: skipped, $TMPDIR cannot hold it"
  fi
else
  echo "memory check: one line of 2 GiB: skipped, no room for it"
fi
rm -f long.log

# 3. Very many short lines: non-records of every length up to six characters, bare line
# feeds and lone carriage returns, and every thousandth line a record.
awk -v n="$short_lines" -v rec="$record" 'BEGIN {
  split("S SO SON SONY SONY7 SONY8", stub, " ")
  for (i = 1; i <= n; i++) {
    if (i % 1000 == 0) printf "%s\r\n", rec
    else if (i % 3 == 0) printf "%s\n", stub[i % 6 + 1]
    else if (i % 3 == 1) printf "%s\r", stub[i % 6 + 1]
    else printf "\r\n"
  }
}' > short.log
replay "$work/short.log"
check "$short_lines short lines ($(du -m short.log | cut -f1) MB)" $((short_lines / 1000))
rm -f short.log
exit $failed
