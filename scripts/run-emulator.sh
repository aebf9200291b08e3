#!/usr/bin/env bash
# Builds the controller and starts it in emulator mode in a fresh sandbox.
# Stop it with Ctrl-C (SIGINT) or SIGTERM.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
zor_install_deps

build=$top/build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zor

sandbox=$(mktemp -d /tmp/zor-run-XXXXXX)
mkdir -p "$sandbox/dev" "$sandbox/etc/network" "$sandbox/app"
export SSU_ROOT=$sandbox
export SSU_APP_DIR=$sandbox/app
echo "Sandbox: $sandbox"
exec "$build/app/zor" emul
