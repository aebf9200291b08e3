#!/usr/bin/env bash
# Builds the program and one benchmark of this folder, then runs the
# benchmark in a network namespace of its own when unshare is allowed, so
# that its thousands of loopback connections meet no other program.
# Bounded: the benchmark is stopped after five minutes.
#
# Usage: bench/sessions/netns_bench.sh bench-target [build-dir [arguments...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
target=$1
build=${2:-$top/build}
shift $(($# < 2 ? $# : 2))
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target zor zor_db "$target" >/dev/null

bench="$build/bench/sessions/$target"
if [ -z "${ZOR_OWN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
    exec unshare -n env ZOR_OWN_NETNS=1 sh -c 'ip link set lo up && exec timeout 300 "$0" "$@"' "$bench" "$@"
fi
exec timeout 300 "$bench" "$@"
