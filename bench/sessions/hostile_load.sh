#!/usr/bin/env bash
# What hostile peers cost the controller (see bench_hostile.cpp). Not a
# test: it prints figures. Built in the benchmarks' own folder
# (netns_bench.sh), each part bounded in time.
#
# Usage: bench/sessions/hostile_load.sh part [N] [quick]
#   part: newcomers-one, newcomers-many, newcomers-slow, stepping, silent,
#   slowtypist, probes, account, sweep, userlog (N: 1, 50 or 250
#   addresses), snmp, sessions, queue (S N: name, silent or expiry, and 96,
#   200 or 1000 addresses), closedwaiters, refusalflood; or all: each of
#   them once (userlog with one address, the queue attack with each S from
#   96 addresses, name from 200 and 1000), about 45 minutes, 30 with quick.
set -euo pipefail
here=$(dirname "$0")
part=${1:?part}
shift
if [ "$part" != all ]; then
    BENCH_TIMEOUT=${BENCH_TIMEOUT:-400} exec bash "$here/netns_bench.sh" bench_hostile "$part" "$@"
fi
for p in newcomers-one newcomers-many newcomers-slow stepping silent slowtypist probes account sweep "userlog 1" snmp \
         sessions "queue name 96" "queue silent 96" "queue expiry 96" "queue name 200" "queue silent 200" \
         "queue expiry 200" "queue name 1000" closedwaiters refusalflood; do
    # shellcheck disable=SC2086 # the part's own argument
    BENCH_TIMEOUT=400 bash "$here/netns_bench.sh" bench_hostile $p "$@" || echo "$p: ended with $?"
done
