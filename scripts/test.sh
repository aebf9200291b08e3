#!/usr/bin/env bash
# Builds the controller and runs every test. Usage: scripts/test.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
zor_install_deps

build=${1:-$top/build}
jobs=$(nproc)
# Ninja for a new build folder; one made earlier keeps its own generator.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
cd "$build"
# Most tests spend their time waiting on the controller's timers: twice as many
# at once as there are cores keeps the cores busy.
ctest --output-on-failure -j "$((2 * jobs))"
