#!/usr/bin/env bash
# What hostile peers cost the controller (see bench_hostile.cpp), one part a
# run. Not a test: it prints figures.
#
# Usage: bench/sessions/hostile_load.sh part [N] [build-dir]
#   part: newcomers-one, newcomers-many, newcomers-slow, userlog (N: 1, 50
#   or 250 addresses), snmp, sessions
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
part=$1
count=${2:-}
build=${3:-$top/build}
exec bash "$(dirname "$0")/netns_bench.sh" bench_hostile "$build" "$part" $count
