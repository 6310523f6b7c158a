#!/bin/sh
# The player's seek on the drive at two lengths. After its first record a replay is sent to
# the end of the log (End): the first time it replays the whole log hidden, keeping its state
# every so many records on the way. Then Home and End again: from there every seek starts
# from a kept state, whatever the log's length. Each seek's cost is the difference between
# two runs that differ by that seek alone.
#
#   bench/seek_bench.sh [BUILD_DIR]     (default build-release; make bench builds it)
# Environment: LENGTHS (default "1000000 10000000"), REPEAT (best of, default 3).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
lengths=${LENGTHS:-1000000 10000000}
repeat=${REPEAT:-3}
gpsview=$build/gpsview
measure=$build/bench/bench_run_measured
make_logs=$build/bench/bench_make_logs
for tool in "$gpsview" "$measure" "$make_logs"; do
  [ -x "$tool" ] || { echo "seek_bench: $tool is missing; build first (make bench)" >&2; exit 1; }
done

data=$build/bench-data
mkdir -p "$data"
sample=samples/kent-run.log
fresh() { [ -s "$1" ] && [ "$1" -nt "$sample" ] && [ "$1" -nt "$make_logs" ]; }

write_script() {  # FILE LOG MOVES...: each move "RECORDS KEY", the key typed at that count
  file=$1; log=$2; shift 2
  {
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line $log"
    echo "wait prompt"; echo "line 259,112"
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line 1"
    for move in "$@"; do
      echo "wait records ${move% *}"
      echo "key ${move#* }"
    done
  } > "$file"
}

# best_of SCRIPT EXPECTED: "wall maxrss_kb" of the fastest of REPEAT runs, checked by the
# events, with the largest peak memory.
best_of() {
  best=""
  rss=0
  i=0
  while [ "$i" -lt "$repeat" ]; do
    r=$("$measure" --out /dev/null -- "$gpsview" --headless --script "$1" --events "$data/seek-events")
    shown=$(awk '/ exit /{print $1}' "$data/seek-events")
    [ "$shown" = "$2" ] || { echo "seek_bench: the run ended at $shown records, not $2" >&2; exit 1; }
    wall=$(echo "$r" | cut -d' ' -f1)
    kb=$(echo "$r" | cut -d' ' -f4)
    [ "$kb" -gt "$rss" ] && rss=$kb
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    i=$((i + 1))
  done
  echo "$best $rss"
}

echo "seek_bench: the drive, best of $repeat runs each"
printf '%-12s %14s %14s %16s %9s   %s\n' "records" "first End (s)" "records/s" "End again (s)" "peak MB" "target"
for n in $lengths; do
  big=$data/run-$n.log
  fresh "$big" || { echo "seek_bench: making $big"; "$make_logs" "$sample" "$n" "$big"; }
  s=$data/seek-$n
  write_script "$s-none.script" "$big" "1 F10"
  write_script "$s-end.script" "$big" "1 End" "$n F10"
  write_script "$s-home.script" "$big" "1 End" "$n Home" "1 F10"
  write_script "$s-again.script" "$big" "1 End" "$n Home" "1 End" "$n F10"
  none=$(best_of "$s-none.script" 1)
  end=$(best_of "$s-end.script" "$n")
  home=$(best_of "$s-home.script" 1)
  again=$(best_of "$s-again.script" "$n")
  awk -v n="$n" -v none="${none% *}" -v end="${end% *}" -v home="${home% *}" -v again="${again% *}" \
      -v rss="${again#* }" 'BEGIN {
    first = end - none; second = again - home
    ok = second <= 0.1 && rss < 30 * 1024
    printf "%-12d %14.3f %14.0f %16.3f %9.1f   seek <= 0.1 s, under 30 MB: %s\n", n, first, n / first, second,
      rss / 1024, ok ? "met" : "NOT MET" }'
done
