#!/usr/bin/env bash
# What hostile peers cost the controller (see bench_hostile.cpp). Not a
# test: it prints figures. Built in the benchmarks' own folder
# (netns_bench.sh), each part bounded in time.
#
# Usage: bench/sessions/hostile_load.sh part [N] [quick]
#   part: newcomers-one, newcomers-many, newcomers-slow, stepping, silent,
#   slowtypist, probes, account, sweep, userlog (N: 1, 50 or 250
#   addresses), snmp, sessions; or all: each of them once (userlog with one
#   address), about 15 minutes, 11 with quick.
set -euo pipefail
here=$(dirname "$0")
part=${1:?part}
shift
if [ "$part" != all ]; then
    BENCH_TIMEOUT=${BENCH_TIMEOUT:-240} exec bash "$here/netns_bench.sh" bench_hostile "$part" "$@"
fi
for p in newcomers-one newcomers-many newcomers-slow stepping silent slowtypist probes account sweep "userlog 1" snmp \
         sessions; do
    # shellcheck disable=SC2086 # the part's own argument
    BENCH_TIMEOUT=240 bash "$here/netns_bench.sh" bench_hostile $p "$@" || echo "$p: ended with $?"
done
