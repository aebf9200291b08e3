#!/usr/bin/env bash
# What a hostile peer without an account costs the controller (see
# bench_admission.cpp). Not a test: it prints figures.
#
# Usage: bench/sessions/admission_load.sh [build-dir]
exec bash "$(dirname "$0")/netns_bench.sh" bench_admission "$@"
