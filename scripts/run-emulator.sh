#!/usr/bin/env bash
# Builds the controller and starts it in emulator mode in a fresh sandbox,
# on a fresh copy of the shipped database. Stop it with Ctrl-C (SIGINT) or
# SIGTERM.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
zor_install_deps

build=$top/build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target zor zor_db

sandbox=$(mktemp -d /tmp/zor-run-XXXXXX)
echo "Sandbox: $sandbox"
bash "$top/scripts/prepare-sandbox.sh" "$build" "$sandbox"
# The card plan: the management block and the five cards the emulator feeds,
# so the shelf runs with every planned card present.
cat >"$sandbox/app/cardsConfig.json" <<'JSON'
[
  {"slot": "A02", "cardType": "CardInput"},
  {"slot": "A04", "cardType": "CardGNSS"},
  {"slot": "A06", "cardType": "CardClock"},
  {"slot": "A10", "cardType": "CardOutput"},
  {"slot": "A14", "cardType": "CardDistrib"},
  {"slot": "A18", "cardType": "CardBM"}
]
JSON
echo "Card plan: $sandbox/app/cardsConfig.json (A02, A04, A06, A10, A14, A18)"
export SSU_ROOT=$sandbox
export SSU_APP_DIR=$sandbox/app
exec "$build/app/zor" emul
