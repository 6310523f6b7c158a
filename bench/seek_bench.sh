#!/bin/sh
# The player's seek: a replay that, after its first record, is sent to the end of a long log
# (End) replays the whole log at full speed without showing it. The seek's cost is that run's
# time less the time of the same run without the seek; the rate is the records it replayed
# over that time.
#
#   bench/seek_bench.sh [BUILD_DIR]     (default build-release; make bench builds it)
# Environment: RECORDS (default 1000000), REPEAT (best of, default 3).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
records=${RECORDS:-1000000}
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
big=$data/run-$records.log
fresh() { [ -s "$1" ] && [ "$1" -nt "$sample" ] && [ "$1" -nt "$make_logs" ]; }
fresh "$big" || { echo "seek_bench: making $big"; "$make_logs" "$sample" "$records" "$big"; }

write_script() {  # FILE KEYS
  {
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line $big"
    echo "wait prompt"; echo "line 259,112"
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line 1"
    echo "wait records 1"
    [ -n "$2" ] && echo "$2"
    echo "key F10"
  } > "$1"
}
write_script "$data/seek-none.script" ""
write_script "$data/seek-end.script" "key End"

best_of() {  # SCRIPT EXPECTED: the least wall-clock time of REPEAT runs, checked by the events
  best=""
  i=0
  while [ "$i" -lt "$repeat" ]; do
    r=$("$measure" --out /dev/null -- "$gpsview" --headless --script "$1" --events "$data/seek-events")
    shown=$(awk '/ exit /{print $1}' "$data/seek-events")
    [ "$shown" = "$2" ] || { echo "seek_bench: the run ended at $shown records, not $2" >&2; exit 1; }
    wall=$(echo "$r" | cut -d' ' -f1)
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    i=$((i + 1))
  done
  echo "$best"
}

none=$(best_of "$data/seek-none.script" 1)
end=$(best_of "$data/seek-end.script" "$records")
awk -v n="$records" -v none="$none" -v end="$end" 'BEGIN {
  seek = end - none
  printf "\nseek_bench: %d records, best of '"$repeat"' runs each\n", n
  printf "%-46s %16.3f\n", "run to the first record and out (s)", none
  printf "%-46s %16.3f\n", "the same with End after the first record (s)", end
  printf "%-46s %16.3f   <= about 1: %s\n", "seek to the end (s)", seek, seek <= 1.2 ? "met" : "NOT MET"
  printf "%-46s %16.0f\n", "replay rate of the seek (records/s)", n / seek
}'
