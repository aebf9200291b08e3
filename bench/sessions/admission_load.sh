#!/usr/bin/env bash
# What a hostile peer without an account costs the controller: builds the
# program and bench_admission, then runs it (see bench_admission.cpp) in a
# network namespace of its own when unshare is allowed, so that its
# thousands of loopback connections meet no other program. Bounded: it ends
# within about three minutes. Not a test: it prints figures.
#
# Usage: bench/sessions/admission_load.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j4 --target zor zor_db bench_admission >/dev/null

bench="$build/bench/sessions/bench_admission"
if [ -z "${ZOR_OWN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
    exec unshare -n env ZOR_OWN_NETNS=1 sh -c 'ip link set lo up && exec timeout 300 "$0"' "$bench"
fi
exec timeout 300 "$bench"
