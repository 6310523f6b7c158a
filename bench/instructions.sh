#!/bin/sh
# Instructions a record, by callgrind: a headless replay of LONG records less the same replay of
# SHORT records, over the records between, so that start-up and the end drop out. Instruction
# counts do not move with the machine's load, so the figures compare across runs and machines.
#
#   bench/instructions.sh BUILD_DIR KIND VIEW     KIND drive, walk or nmea; VIEW main, sky or waypoint
# prints the instructions a record (a fix for nmea). Environment: SHORT (default 10000),
# LONG (default 60000).
set -eu
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
kind=$2
view=$3
short=${SHORT:-10000}
long=${LONG:-60000}
command -v valgrind >/dev/null || { echo "instructions: valgrind is missing (make deps)" >&2; exit 1; }
data=$build/bench-data
mkdir -p "$data"
sample=samples/kent-run.log
printf 'HOME,N5122400,E00043600,1,a1,b1,c1,d1\r\nFAR,N5130000,E00100000,2,a2,b2,c2,d2\r\n' > "$data/WAYPOI.DAT"

log_of() {  # N: the input of N records, made once
  case $kind in
    nmea) out=$data/ir-nmea-$1.nmea
          [ -s "$out" ] && [ "$out" -nt "$build/bench/bench_make_nmea" ] || "$build/bench/bench_make_nmea" "$1" "$out" ;;
    *) out=$data/ir-$kind-$1.log
       flag=""
       [ "$kind" = walk ] && flag=--walk
       [ -s "$out" ] && [ "$out" -nt "$build/bench/bench_make_logs" ] && [ "$out" -nt "$sample" ] ||
         "$build/bench/bench_make_logs" $flag "$sample" "$1" "$out" ;;
  esac
  echo "$out"
}

# The replay of N records under callgrind: the instructions of the whole run.
run() {  # N
  log=$(log_of "$1")
  script=$data/ir-$kind-$view-$1.script
  {
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line $log"
    echo "wait prompt"; echo "line 259,112"
    echo "wait prompt"; echo "line 0"
    echo "wait prompt"; echo "line 1"
    case $view in
      sky) echo "wait records 1"; echo "key F8" ;;
      waypoint) echo "wait records 1"; echo "key F9"; echo "wait records 2"; echo "key A" ;;
    esac
    echo "wait records $1"
    echo "key E"
  } > "$script"
  out=$data/ir-$kind-$view-$1.callgrind
  GPS="$data/" valgrind --tool=callgrind --callgrind-out-file="$out" "$build/gpsview" --headless \
    --script "$script" --snap-dir "$data" --events "$data/ir-events" >/dev/null 2>&1 ||
    { echo "instructions: the replay of $log failed" >&2; exit 1; }
  shown=$(awk '/ exit /{print $1}' "$data/ir-events")
  [ "$shown" = "$1" ] || { echo "instructions: the replay displayed $shown records, not $1" >&2; exit 1; }
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

a=$(run "$short")
b=$(run "$long")
awk -v a="$a" -v b="$b" -v n="$((long - short))" 'BEGIN { printf "%.0f\n", (b - a) / n }'
