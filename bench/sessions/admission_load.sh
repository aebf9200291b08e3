#!/usr/bin/env bash
# What a hostile peer without an account costs the controller (see
# bench_admission.cpp). Not a test: it prints figures. Built in the
# benchmarks' own folder (netns_bench.sh).
#
# Usage: bench/sessions/admission_load.sh
exec bash "$(dirname "$0")/netns_bench.sh" bench_admission "$@"
