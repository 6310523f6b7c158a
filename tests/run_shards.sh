#!/bin/sh
# Runs the test binary in SHARDS processes at once, by GoogleTest's sharding: most of the tests'
# time is spent waiting for peers, pseudo-terminals and windows, not on the processor. Each
# shard's whole output is printed in turn once it has ended; the run fails when any shard fails,
# and ends with the failed tests of every shard.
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
if [ "$failed" -ne 0 ]; then
    grep -h '^\[  FAILED  \] ' "$out"/*.txt | grep -v -e ' ms)$' -e 'listed below' | sort -u
    echo "some shards failed"
    exit 1
fi
echo "every shard passed"
