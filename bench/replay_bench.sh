#!/bin/sh
# The whole-process benchmark: an unpaced headless replay of a long log made from the sample,
# against the time `cat` needs to read the same file and against gpsdecode decoding the same
# fixes as NMEA, with the replay's peak memory at two lengths. One run, one machine, one table.
#
#   bench/replay_bench.sh [BUILD_DIR]     (default build-release; make bench builds it)
# Environment: RECORDS (default 1000000), REPEAT (best of, default 3).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
records=${RECORDS:-1000000}
repeat=${REPEAT:-3}
small=1000
gpsview=$build/gpsview
measure=$build/bench/bench_run_measured
make_logs=$build/bench/bench_make_logs
for tool in "$gpsview" "$measure" "$make_logs"; do
  [ -x "$tool" ] || { echo "replay_bench: $tool is missing; build first (make bench)" >&2; exit 1; }
done

# gpsdecode comes with gpsd's tools (Debian puts it in gpsd-clients since bookworm).
if ! command -v gpsdecode >/dev/null 2>&1; then
  echo "replay_bench: installing gpsdecode"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq gpsd-tools >/dev/null 2>&1 || true
  command -v gpsdecode >/dev/null 2>&1 ||
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends gpsd-clients >/dev/null
fi

data=$build/bench-data
mkdir -p "$data"
sample=samples/kent-run.log
big=$data/run-$records.log
nmea=$data/run-$records.nmea
short=$data/run-$small.log
# Made once per length; made again when the sample or the maker is newer.
fresh() { [ -s "$1" ] && [ "$1" -nt "$sample" ] && [ "$1" -nt "$make_logs" ]; }
if ! fresh "$big" || ! fresh "$nmea"; then
  echo "replay_bench: making $big and $nmea"
  "$make_logs" "$sample" "$records" "$big" "$nmea"
fi
fresh "$short" || "$make_logs" "$sample" "$small" "$short"

# The operator's answers: file mode, the log, start near the centre, plot mode 0, 1 km per
# square; SKY=1 opens the sky view after the first record. Then the whole log, and E at its end.
write_script() {  # FILE LOG RECORDS SKY
  {
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line $2"
    echo "wait prompt"; echo "line 259,112"
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line 1"
    if [ "$4" = 1 ]; then echo "wait records 1"; echo "key F8"; fi
    echo "wait records $3"
    echo "key E"
  } > "$1"
}
write_script "$data/replay.script" "$big" "$records" 0
write_script "$data/replay-sky.script" "$big" "$records" 1
write_script "$data/replay-short.script" "$short" "$small" 0

# best_of N COMMAND...: the run with the least wall-clock time ("wall user sys rss status").
best_of() {
  n=$1; shift
  best=""
  i=0
  while [ "$i" -lt "$n" ]; do
    r=$("$measure" "$@")
    status=$(echo "$r" | cut -d' ' -f5)
    [ "$status" = 0 ] || { echo "replay_bench: '$*' exited with $status" >&2; exit 1; }
    if [ -z "$best" ] || awk -v a="$r" -v b="$best" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
      best=$r
    fi
    i=$((i + 1))
  done
  echo "$best"
}

# A replay that did not display every record measured something else: the events say how many.
replay() {  # SCRIPT EXPECTED
  r=$(best_of "$repeat" --out /dev/null -- "$gpsview" --headless --script "$1" --snap-dir "$data" --events "$data/events")
  shown=$(awk '/ exit /{print $1}' "$data/events")
  [ "$shown" = "$2" ] || { echo "replay_bench: the replay displayed $shown records, not $2" >&2; exit 1; }
  echo "$r"
}

echo "replay_bench: $records records, best of $repeat runs each"
main=$(replay "$data/replay.script" "$records")
sky=$(replay "$data/replay-sky.script" "$records")
short_run=$(replay "$data/replay-short.script" "$small")
cat_run=$(best_of "$repeat" --out /dev/null -- cat "$big")
gpsd_run=$(best_of "$repeat" --in "$nmea" --out /dev/null -- gpsdecode)

field() { echo "$1" | cut -d' ' -f"$2"; }
awk -v n="$records" -v small="$small" \
    -v main_s="$(field "$main" 1)" -v main_rss="$(field "$main" 4)" \
    -v sky_s="$(field "$sky" 1)" -v sky_rss="$(field "$sky" 4)" \
    -v short_rss="$(field "$short_run" 4)" \
    -v cat_s="$(field "$cat_run" 1)" -v gpsd_s="$(field "$gpsd_run" 1)" '
function verdict(ok) { return ok ? "met" : "NOT MET" }
BEGIN {
  rate = n / main_s; sky_rate = n / sky_s; gpsd_rate = n / gpsd_s
  printf "\n%-46s %16s   %s\n", "measure", "value", "target"
  printf "%-46s %16s   %s\n", "----------------------------------------------", "----------------", "------"
  printf "%-46s %16.0f   >= 1000000: %s\n", "replay, every display on (records/s)", rate, verdict(rate >= 1000000)
  printf "%-46s %16.0f   (no target)\n", "replay, sky view on (records/s)", sky_rate
  printf "%-46s %16.3f   (no target)\n", "replay wall time (s)", main_s
  printf "%-46s %16.4f   (no target)\n", "cat FILE > /dev/null (s)", cat_s
  printf "%-46s %16.1f   (no target)\n", "replay time / cat time", main_s / cat_s
  printf "%-46s %16.0f   (no target)\n", "gpsdecode, RMC + GGA (fixes/s)", gpsd_rate
  printf "%-46s %16.2f   >= 10: %s\n", "replay records/s / gpsdecode fixes/s", rate / gpsd_rate, verdict(rate / gpsd_rate >= 10)
  printf "%-46s %16.1f   < 30: %s\n", sprintf("peak RSS, %d records (MB)", small), short_rss / 1024, verdict(short_rss < 30 * 1024)
  printf "%-46s %16.1f   < 30: %s\n", sprintf("peak RSS, %d records (MB)", n), main_rss / 1024, verdict(main_rss < 30 * 1024)
  printf "%-46s %16.1f   (no target)\n", sprintf("peak RSS, %d records, sky view (MB)", n), sky_rss / 1024
  d = main_rss - short_rss
  printf "%-46s %16.0f   same at both: %s\n", "RSS growth from short to long run (KB)", d, verdict(d < 1024 && d > -1024)
}'
