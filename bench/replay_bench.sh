#!/bin/sh
# The whole-process benchmark: unpaced headless replays of two long logs, each with the main
# screen, the sky view and the waypoint view, against the time `cat` needs to read the same
# file and against gpsdecode decoding the same fixes as NMEA (RMC, GGA, GSA and GSV, as a
# receiver sends them), with the replay's peak memory at two lengths. Every time is the median
# of REPEAT runs; every peak memory the largest of them. One run, one machine, one table.
#
# The logs: the drive (the sample again and again: most values repeat from record to record)
# and the walk (every field changes on every record), both made by bench_make_logs.
#
#   bench/replay_bench.sh [BUILD_DIR]     (default build-release; make bench builds it)
# Environment: RECORDS (default 1000000), REPEAT (median of, default 5).
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-release}" 2>/dev/null && pwd) ||
  { echo "replay_bench: no build in ${1:-build-release}; build first (make bench)" >&2; exit 1; }
records=${RECORDS:-1000000}
repeat=${REPEAT:-5}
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
# The waypoint view shows the first of these, near the sample's start.
printf 'HOME,N5122400,E00043600,1,a1,b1,c1,d1\r\nFAR,N5130000,E00100000,2,a2,b2,c2,d2\r\n' > "$data/WAYPOI.DAT"

# Made once per kind and length; made again when the sample or the maker is newer.
fresh() { [ -s "$1" ] && [ "$1" -nt "$sample" ] && [ "$1" -nt "$make_logs" ]; }
make_log() {  # KIND(drive|walk) N OUT.log [OUT.nmea]
  kind=$1; shift
  flag=""
  [ "$kind" = walk ] && flag=--walk
  if ! fresh "$2" || { [ $# = 3 ] && ! fresh "$3"; }; then
    echo "replay_bench: making $*"
    "$make_logs" $flag "$sample" "$@"
  fi
}

# The operator's answers: file mode, the log, start near the centre, plot mode 0, 1 km per
# square; VIEW sky opens the sky view after the first record, VIEW waypoint the waypoint view
# with its first waypoint. Then the whole log, and E at its end.
write_script() {  # FILE LOG RECORDS VIEW
  {
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line $2"
    echo "wait prompt"; echo "line 259,112"
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line 1"
    case $4 in
      sky) echo "wait records 1"; echo "key F8" ;;
      waypoint) echo "wait records 1"; echo "key F9"; echo "wait records 2"; echo "key A" ;;
    esac
    echo "wait records $3"
    echo "key E"
  } > "$1"
}

# median_of N COMMAND...: "wall user sys rss status" of the run with the median wall-clock
# time, with the largest peak memory of all N runs.
median_of() {
  n=$1; shift
  runs=""
  i=0
  while [ "$i" -lt "$n" ]; do
    r=$("$measure" "$@")
    status=$(echo "$r" | cut -d' ' -f5)
    [ "$status" = 0 ] || { echo "replay_bench: '$*' exited with $status" >&2; exit 1; }
    runs="$runs$r
"
    i=$((i + 1))
  done
  printf '%s' "$runs" | sort -n -k1,1 | awk -v n="$n" '
    { line[NR] = $0; if ($4 > rss) rss = $4 }
    END { split(line[int((n + 1) / 2)], m, " "); print m[1], m[2], m[3], rss, m[5] }'
}

# A replay that did not display every record measured something else: the events say how many.
replay() {  # SCRIPT EXPECTED
  r=$(GPS="$data/" median_of "$repeat" --out /dev/null -- "$gpsview" --headless \
        --script "$1" --snap-dir "$data" --events "$data/events")
  shown=$(awk '/ exit /{print $1}' "$data/events")
  [ "$shown" = "$2" ] || { echo "replay_bench: the replay displayed $shown records, not $2" >&2; exit 1; }
  echo "$r"
}

field() { echo "$1" | cut -d' ' -f"$2"; }

echo "replay_bench: $records records, median of $repeat runs each"
table=""
for kind in drive walk; do
  big=$data/$kind-$records.log
  nmea=$data/$kind-$records.nmea
  short=$data/$kind-$small.log
  make_log "$kind" "$records" "$big" "$nmea"
  make_log "$kind" "$small" "$short"
  cat_run=$(median_of "$repeat" --out /dev/null -- cat "$big")
  gpsd_run=$(median_of "$repeat" --in "$nmea" --out /dev/null -- gpsdecode)
  for view in main sky waypoint; do
    write_script "$data/$kind-$view.script" "$big" "$records" "$view"
    r=$(replay "$data/$kind-$view.script" "$records")
    ir=$(sh bench/instructions.sh "$build" "$kind" "$view")
    table="$table$kind $view $(field "$r" 1) $(field "$r" 4) $(field "$cat_run" 1) $(field "$gpsd_run" 1) $ir
"
  done
  write_script "$data/$kind-short.script" "$short" "$small" main
  r=$(replay "$data/$kind-short.script" "$small")
  table="$table$kind short $(field "$r" 1) $(field "$r" 4) 0 0 0
"
done

printf '%s' "$table" | awk -v n="$records" -v small="$small" '
function verdict(ok) { return ok ? "met" : "NOT MET" }
{ kind[NR] = $1; view[NR] = $2; wall[NR] = $3; rss[NR] = $4; cat_s[NR] = $5; gpsd_s[NR] = $6; ir[NR] = $7
  if ($2 == "short") short_rss[$1] = $4; if ($2 == "main") main_rss[$1] = $4 }
END {
  # "time / cat": the replay time over the time cat takes to read the log; "x gpsdecode":
  # the replay records a second over the gpsdecode fixes a second; "instr/record": the
  # instructions a record by callgrind (bench/instructions.sh), against its budget.
  printf "\n%-6s %-9s %12s %12s %11s %11s %9s   %s\n", "log", "view", "instr/record", "records/s", "time / cat", "x gpsdecode", "peak MB", "budget"
  for (i = 1; i <= NR; ++i) {
    if (view[i] == "short") continue
    rate = n / wall[i]
    budget = kind[i] == "drive" ? (view[i] == "main" ? 1200 : 2000) : (view[i] == "main" ? 3000 : 4000)
    goal = sprintf("<= %d: %s", budget, verdict(ir[i] <= budget))
    printf "%-6s %-9s %12d %12.0f %11.1f %11.1f %9.1f   %s\n", kind[i], view[i], ir[i], rate, wall[i] / cat_s[i], gpsd_s[i] / wall[i], rss[i] / 1024, goal
    if (view[i] == "main") {
      cat_rate[kind[i]] = n / cat_s[i]; gpsd_rate[kind[i]] = n / gpsd_s[i]
    }
  }
  printf "\n"
  for (k in cat_rate) {
    printf "%-6s cat %.0f lines/s, gpsdecode %.0f fixes/s (RMC, GGA, GSA, GSV)\n", k, cat_rate[k], gpsd_rate[k]
  }
  for (k in main_rss) {
    d = main_rss[k] - short_rss[k]
    printf "%-6s peak RSS %d records %.1f MB, %d records %.1f MB: growth %d KB, %s; under 30 MB: %s\n", k, small,
      short_rss[k] / 1024, n, main_rss[k] / 1024, d, verdict(d < 1024 && d > -1024) == "met" ? "flat" : "NOT flat",
      verdict(main_rss[k] < 30 * 1024 && short_rss[k] < 30 * 1024)
  }
}'
