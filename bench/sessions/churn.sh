#!/usr/bin/env bash
# Resident memory of the controller under connection churn (see
# bench_churn.cpp). Not a test: it prints figures.
#
# Usage: bench/sessions/churn.sh [build-dir]
exec bash "$(dirname "$0")/netns_bench.sh" bench_churn "$@"
