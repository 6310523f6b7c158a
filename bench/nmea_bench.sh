#!/bin/sh
# The NMEA receiver's benchmark: an NMEA file of N fixes (RMC, GGA, GSA, three GSV parts each)
# replayed headless with every display on, against gpsdecode decoding the same file and cat
# reading it, in the same run; then, when the live benchmark is there, the latency from the
# last byte of a cycle on a pseudo-terminal to the record on the screen.
#
#   bench/nmea_bench.sh [BUILD_DIR]     (default build-release; make bench builds it)
# Environment: FIXES (default 300000), REPEAT (best of, default 3).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
fixes=${FIXES:-300000}
repeat=${REPEAT:-3}
gpsview=$build/gpsview
measure=$build/bench/bench_run_measured
make_nmea=$build/bench/bench_make_nmea
for tool in "$gpsview" "$measure" "$make_nmea"; do
  [ -x "$tool" ] || { echo "nmea_bench: $tool is missing; build first (make bench)" >&2; exit 1; }
done
command -v gpsdecode >/dev/null 2>&1 || { echo "nmea_bench: gpsdecode is missing (gpsd-clients)" >&2; exit 1; }

data=$build/bench-data
mkdir -p "$data"
nmea=$data/nmea-$fixes.nmea
[ -s "$nmea" ] && [ "$nmea" -nt "$make_nmea" ] || "$make_nmea" "$fixes" "$nmea"

script=$data/nmea.script
{
  echo "wait prompt"; echo "line 0"
  echo "wait prompt"; echo "line $nmea"
  echo "wait prompt"; echo "line 259,112"
  echo "wait prompt"; echo "line 0"
  echo "wait prompt"; echo "line 1"
  echo "wait records $fixes"
  echo "key E"
} > "$script"

best_of() {
  n=$1; shift
  best=""
  i=0
  while [ "$i" -lt "$n" ]; do
    r=$("$measure" "$@")
    status=$(echo "$r" | cut -d' ' -f5)
    [ "$status" = 0 ] || { echo "nmea_bench: '$*' exited with $status" >&2; exit 1; }
    if [ -z "$best" ] || awk -v a="$r" -v b="$best" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
      best=$r
    fi
    i=$((i + 1))
  done
  echo "$best"
}

echo "nmea_bench: $fixes fixes, best of $repeat runs each"
main=$(best_of "$repeat" --out /dev/null -- "$gpsview" --headless --script "$script" --snap-dir "$data" --events "$data/nmea-events")
shown=$(awk '/ exit /{print $1}' "$data/nmea-events")
[ "$shown" = "$fixes" ] || { echo "nmea_bench: the replay displayed $shown records, not $fixes" >&2; exit 1; }
gpsd_run=$(best_of "$repeat" --in "$nmea" --out /dev/null -- gpsdecode)
cat_run=$(best_of "$repeat" --out /dev/null -- cat "$nmea")

field() { echo "$1" | cut -d' ' -f"$2"; }
ir=$(sh bench/instructions.sh "$build" nmea main)
awk -v ir="$ir" -v n="$fixes" -v main_s="$(field "$main" 1)" -v main_rss="$(field "$main" 4)" \
    -v gpsd_s="$(field "$gpsd_run" 1)" -v cat_s="$(field "$cat_run" 1)" '
function verdict(ok) { return ok ? "met" : "NOT MET" }
BEGIN {
  rate = n / main_s; gpsd_rate = n / gpsd_s
  printf "\n%-46s %16s   %s\n", "measure", "value", "target"
  printf "%-46s %16s   %s\n", "----------------------------------------------", "----------------", "------"
  printf "%-46s %16d   <= 5000: %s\n", "NMEA replay, instructions a fix (callgrind)", ir, verdict(ir <= 5000)
  printf "%-46s %16.0f   (no target)\n", "NMEA replay, every display on (fixes/s)", rate
  printf "%-46s %16.3f   (no target)\n", "NMEA replay wall time (s)", main_s
  printf "%-46s %16.0f   (no target)\n", "gpsdecode, same file (fixes/s)", gpsd_rate
  printf "%-46s %16.2f   >= 10: %s\n", "NMEA replay fixes/s / gpsdecode fixes/s", rate / gpsd_rate, verdict(rate / gpsd_rate >= 10)
  printf "%-46s %16.4f   (no target)\n", "cat FILE > /dev/null (s)", cat_s
  printf "%-46s %16.1f   (no target)\n", "NMEA replay time / cat time", main_s / cat_s
  printf "%-46s %16.1f   (no target)\n", "peak RSS (MB)", main_rss / 1024
}'
