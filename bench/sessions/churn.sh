#!/usr/bin/env bash
# Resident memory of the controller under connection churn (see
# bench_churn.cpp). Not a test: it prints figures. Built in the benchmarks'
# own folder (netns_bench.sh).
#
# Usage: bench/sessions/churn.sh [rounds]
BENCH_TIMEOUT=${BENCH_TIMEOUT:-600} exec bash "$(dirname "$0")/netns_bench.sh" bench_churn "$@"
