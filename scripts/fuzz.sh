#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds-per-target] [build-dir]
# A target's corpus lives in fuzz/<folder>/corpus (seeds, kept in git) and is
# copied to the build folder before the run; findings stop the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
zor_install_deps

seconds=${1:-60}
build=${2:-$top/build-fuzz}
# A folder already configured with the fuzz targets (CI's sanitizer build) is
# used as it is; any other gets a build of its own with only what they need.
if ! grep -q '^ZOR_BUILD_FUZZERS:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
          -DCMAKE_CXX_COMPILER=clang++ -DZOR_BUILD_FUZZERS=ON -DZOR_BUILD_TESTS=OFF -DZOR_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target fuzz_all

mapfile -t targets < <(find "$build/fuzz" -maxdepth 2 -type f -executable -name 'fuzz_*' | sort)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets"
    exit 0
fi
# Leak reports inside Qt's JSON parser are suppressed (fuzz/lsan.supp); every
# other leak fails the run. The suppression must see the allocation's whole
# stack, through Qt's frames that the fast unwinder cannot follow, so the
# targets that run that parser use the slow unwinder (about six times fewer
# runs a second); the others keep the fast one.
json_targets=" fuzz_cardsconfig fuzz_ssuconfig "
lsan_base="suppressions=$top/fuzz/lsan.supp"

status=0
pids=()
for t in "${targets[@]}"; do
    name=$(basename "$t")
    src=$(find "$top/fuzz" -type d -path "*/corpus/$name" | head -n 1)
    work="$build/corpus/$name"
    mkdir -p "$work" "$build/artifacts/$name"
    [ -n "$src" ] && cp -n "$src"/* "$work"/ 2>/dev/null || true
    lsan="$lsan_base"
    [[ "$json_targets" == *" $name "* ]] && lsan="$lsan:fast_unwind_on_malloc=0"
    ( LSAN_OPTIONS="$lsan" "$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
           -artifact_prefix="$build/artifacts/$name/" "$work" >"$build/$name.log" 2>&1 \
        && echo "$name: no finding in ${seconds}s" \
        || { echo "$name: FINDING"; tail -n 40 "$build/$name.log"; exit 1; } ) &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
