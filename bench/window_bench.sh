#!/bin/sh
# The window under Xvfb (1600 x 1200, with openbox when it is installed): the bundled drive
#  1. at --pace 1000: the records a second it keeps, and how many pictures a second it puts on
#     the screen (ltrace counts the calls that put them);
#  2. at --pace 1, one record a second: the share of a core the whole process uses, every
#     thread counted, and its threads.
#
#   bench/window_bench.sh [BUILD_DIR]     (default build-release; make bench builds it)
# Environment: SECONDS_IDLE (default 60), RECORDS (default 5000).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
idle_s=${SECONDS_IDLE:-60}
records=${RECORDS:-5000}
gpsview=$build/gpsview
[ -x "$gpsview" ] || { echo "window_bench: $gpsview is missing; build first (make bench)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "window_bench: Xvfb is missing (make deps)" >&2; exit 1; }
if ! command -v ltrace >/dev/null 2>&1; then
  echo "window_bench: installing ltrace"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ltrace >/dev/null
fi

work=$(mktemp -d /tmp/gv-window-bench-XXXXXX)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
xvfb=$!
read -r number < "$work/displayfd"
export DISPLAY=":$number"
unset SDL_VIDEODRIVER
desk="no window manager"
if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  desk="openbox"
  sleep 1
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
now() { date +%s.%N; }

# 1. --pace 1000 for RECORDS records, then F10; the time to the first record is taken off.
{ cat samples/drive.script; echo "wait records 1"; echo "key F10"; } > "$work/one.script"
{ cat samples/drive.script; echo "wait records $records"; echo "key F10"; } > "$work/many.script"
# The share of a core: the process's user and system time over the run's wall-clock time.
measure=$build/bench/bench_run_measured
t0=$(now); "$gpsview" --script "$work/one.script" --pace 1000 2>/dev/null; t1=$(now)
share=$("$measure" --out /dev/null -- "$gpsview" --script "$work/many.script" --pace 1000)
t2=$(now)
# Once more under ltrace, counting the calls that put a picture on the screen.
t3=$(now)
ltrace -c -o "$work/ltrace.txt" -e 'SDL_UpdateWindowSurfaceRects+SDL_UpdateWindowSurface' \
  "$gpsview" --script "$work/many.script" --pace 1000 2>/dev/null
t4=$(now)
pictures=$(awk '$NF ~ /^SDL_UpdateWindowSurface/ { n += $4 } END { print n + 0 }' "$work/ltrace.txt")

# 2. --pace 1: one record a second, measured after the first five seconds.
"$gpsview" --script samples/drive.script --pace 1 2>/dev/null &
pid=$!
sleep 5
c0=$(ticks "$pid")
sleep "$idle_s"
c1=$(ticks "$pid")
threads=$(ls "/proc/$pid/task" | wc -l)
kill "$pid"
wait "$pid" 2>/dev/null || true

echo "window benchmark: Xvfb 1600 x 1200, $desk, $(nproc) cores"
awk -v r="$records" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
  s = (c - b) - (b - a)
  printf "  --pace 1000: %d records in %.2f s: %.0f records a second\n", r, s, r / s }'
echo "$share" | awk '{ c = 100 * ($2 + $3) / $1
  printf "  --pace 1000: %.1f %% of a core (user and system over wall-clock)   <= 3: %s\n", c, c <= 3 ? "met" : "NOT MET" }'
awk -v n="$pictures" -v a="$t3" -v b="$t4" -v c="$t0" -v d="$t1" 'BEGIN {
  s = (b - a) - (d - c)
  printf "  --pace 1000: %d pictures put on the screen in %.2f s: %.0f a second\n", n, s, n / s }'
awk -v d="$((c1 - c0))" -v hz="$hz" -v s="$idle_s" -v t="$threads" 'BEGIN {
  printf "  --pace 1: %.2f %% of a core over %d s, all %d threads\n", 100 * d / hz / s, s, t }'
