#!/bin/sh
# Runs each fuzzer named on the command line for FUZZ_SECONDS, FUZZ_PARALLEL at a time, from
# the seeds in fuzz/corpus/NAME; what a fuzzer learns is kept in build-fuzz/corpus/NAME, what
# it finds in build-fuzz/artifacts/NAME, its output in build-fuzz/logs/NAME.log. Fails when a
# fuzzer found something.
set -u
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_PARALLEL:-6}
top=$(pwd)
out="$top/build-fuzz"
mkdir -p "$out/logs"

# Records are 108 characters: the record fuzzer gets room for a few dozen of them.
max_len() { case "$1" in record) echo 16384 ;; *) echo 4096 ;; esac; }

run_one() {
  t=$1
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  # Paths are absolute: some fuzzers work in a directory of their own.
  # close_fd_mask=3: the program's own reports (the default error report) stay out of the log.
  "$out/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" \
    "$out/corpus/$t" "$top/fuzz/corpus/$t" > "$out/logs/$t.log" 2>&1
  echo $? > "$out/logs/$t.status"
}

running=0
for t in "$@"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait
    running=0
  fi
done
wait

failed=0
for t in "$@"; do
  status=$(cat "$out/logs/$t.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$t.log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$out/logs/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$out/logs/$t.log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $t: ok, ${runs:-?} runs in ${secs:-?} s, $cov"
  else
    failed=1
    echo "fuzz $t: FOUND SOMETHING (status $status), see $out/logs/$t.log and $out/artifacts/$t/"
    grep -m1 -E 'ERROR:|runtime error|deadly signal|uncaught|timeout' "$out/logs/$t.log"
  fi
done
exit $failed
