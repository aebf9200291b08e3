#!/usr/bin/env bash
# Builds the program and one benchmark of this folder, then runs the
# benchmark in a network namespace of its own when unshare is allowed, so
# that its thousands of loopback connections meet no other program.
# The build folder is the benchmarks' own (build-bench beside the sources,
# or BENCH_BUILD), never the one the tests share. Bounded: the benchmark is
# stopped after BENCH_TIMEOUT seconds (300 when not set).
#
# Usage: bench/sessions/netns_bench.sh bench-target [arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
target=$1
shift
build=${BENCH_BUILD:-$top/build-bench}
bound=${BENCH_TIMEOUT:-300}
if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j3 --target zor zor_db "$target" >/dev/null

bench="$build/bench/sessions/$target"
if [ -z "${ZOR_OWN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
    exec unshare -n env ZOR_OWN_NETNS=1 sh -c 'ip link set lo up && exec timeout "$0" "$@"' "$bound" "$bench" "$@"
fi
exec timeout "$bound" "$bench" "$@"
