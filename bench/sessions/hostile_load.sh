#!/usr/bin/env bash
# What hostile peers cost the controller (see bench_hostile.cpp). Not a
# test: it prints figures. Built in the benchmarks' own folder
# (netns_bench.sh), each part bounded in time.
#
# Usage: bench/sessions/hostile_load.sh part [N] [quick]
#   part: newcomers-one, newcomers-many, newcomers-slow, stepping, silent,
#   slowtypist, probes, account, sweep, userlog (N: 1, 50 or 250
#   addresses), snmp, sessions, queue (S N [paced]: name, silent, keep or
#   expiry, 96, 200 or 1000 addresses, and "paced" for attackers that come
#   back exactly when their pause ends), closedwaiters, refusalflood (N:
#   connections at a time, 1 or 50); or all: each of them once (userlog
#   with one address, the queue attack with each S from 200 addresses
#   reconnecting at once and paced, name and keep from 1000, the refusal
#   flood over 1 and 50 connections), about 75 minutes, 45 with quick;
#   insiders N [paced]: N low accounts x 16 known addresses x 4 connections;
#   greetflood: one address over 4 greeting loops, then 300 new addresses a
#   second, the floor and the controller side by side.
set -euo pipefail
here=$(dirname "$0")
part=${1:?part}
shift
if [ "$part" != all ]; then
    BENCH_TIMEOUT=${BENCH_TIMEOUT:-400} exec bash "$here/netns_bench.sh" bench_hostile "$part" "$@"
fi
queues=()
for s in name silent keep expiry; do
    queues+=("queue $s 200" "queue $s 200 paced")
done
for p in newcomers-one newcomers-many newcomers-slow stepping silent slowtypist probes account sweep "userlog 1" snmp \
         sessions "${queues[@]}" "queue name 1000 paced" "queue keep 1000" "queue keep 1000 paced" closedwaiters \
         "refusalflood 1" "refusalflood 50" "insiders 2" "insiders 5" "insiders 5 paced" greetflood; do
    # shellcheck disable=SC2086 # the part's own argument
    BENCH_TIMEOUT=400 bash "$here/netns_bench.sh" bench_hostile $p "$@" || echo "$p: ended with $?"
done
