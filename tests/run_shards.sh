#!/bin/sh
# Runs the test binary in SHARDS processes at once, by GoogleTest's sharding: most of the tests'
# time is spent waiting for peers, pseudo-terminals and windows, not on the processor. Each
# shard's whole output is printed in turn once it has ended. The failed tests of every shard are
# listed and run once more alone; the run fails when one fails again, or a shard ends without a
# verdict.
#
#     sh tests/run_shards.sh BINARY SHARDS [ARGUMENTS FOR THE BINARY...]
#
# The tests that run at once share no fixed name, port or file: each makes its files in a
# temporary directory of its own (tests/support, tests/serial/rig), binds the ports the system
# hands out, and starts its X server on a display Xvfb picks.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 BINARY SHARDS [ARGUMENTS...]" >&2
    exit 2
fi
binary=$1
shards=$2
shift 2
case $shards in
'' | *[!0-9]* | 0) echo "$0: SHARDS must be a number above 0, not '$shards'" >&2; exit 2 ;;
esac

out=$(mktemp -d "${TMPDIR:-/tmp}/gv-shards-XXXXXX") || exit 2
trap 'rm -rf "$out"' EXIT
trap 'exit 130' INT TERM

pids=""
i=0
while [ "$i" -lt "$shards" ]; do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$binary" "$@" >"$out/$i.txt" 2>&1 &
    pids="$pids $!"
    i=$((i + 1))
done

failed=0
i=0
for pid in $pids; do
    wait "$pid"
    status=$?
    echo "==== shard $((i + 1)) of $shards: exit status $status ===="
    cat "$out/$i.txt"
    [ "$status" -eq 0 ] || failed=1
    i=$((i + 1))
done

echo "==== $shards shards ===="
grep -h '^\[  PASSED  \]' "$out"/*.txt | awk '{ n += $4 } END { print n " tests passed" }'
if [ "$failed" -eq 0 ]; then
    echo "every shard passed"
    exit 0
fi
grep -h '^\[  FAILED  \] ' "$out"/*.txt | grep -v -e ' ms)$' -e 'listed below' | sed 's/^\[  FAILED  \] //' |
    sort -u >"$out/failed"
cat "$out/failed"
# A shard that ended without naming a failed test (it crashed, or was killed) fails the run.
if [ ! -s "$out/failed" ]; then
    echo "some shards failed"
    exit 1
fi
# The end-to-end tests run real peers (gpsd, Dire Wolf, an X server) against the clock, and the
# shards load the machine while they do. A failed test is run once more, alone: the run passes only
# when it passes then, and says which tests needed it.
filter=$(paste -sd: "$out/failed")
echo "==== the failed tests once more, alone: $filter ===="
if "$binary" "$@" --gtest_filter="$filter"; then
    echo "passed when run alone (they failed beside the other shards):"
    cat "$out/failed"
    exit 0
fi
echo "some tests failed, also when run alone"
exit 1
