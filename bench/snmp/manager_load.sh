#!/usr/bin/env bash
# What a manager sees of the SNMP agent's bound (see bench_snmp_manager.cpp):
# builds the program and the benchmark, then runs it in a network namespace
# of its own when unshare is allowed, so that its flood meets no other
# program. Bounded: stopped after ten minutes. Not a test: it prints figures.
#
# Usage: bench/snmp/manager_load.sh [build-dir [scenario...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
shift $(($# < 1 ? $# : 1))
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target zor zor_db bench_snmp_manager >/dev/null

bench="$build/bench/snmp/bench_snmp_manager"
if [ -z "${ZOR_OWN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
    exec unshare -n env ZOR_OWN_NETNS=1 sh -c 'ip link set lo up && exec timeout 600 "$0" "$@"' "$bench" "$@"
fi
exec timeout 600 "$bench" "$@"
