#!/usr/bin/env bash
# Prepares a sandbox folder for the controller: the board's folders and a
# fresh copy of the shipped database. Prints where operators connect.
# Usage: scripts/prepare-sandbox.sh <build-dir> <sandbox-dir>
set -euo pipefail
build=$1
sandbox=$2

mkdir -p "$sandbox/dev" "$sandbox/etc/network" "$sandbox/app"
cp -f "$build/app/ssu.db" "$sandbox/app/ssu.db"
chmod u+w "$sandbox/app/ssu.db"

port=$(sqlite3 "$sandbox/app/ssu.db" "SELECT val FROM Params WHERE id = 3;")
echo "Database: $sandbox/app/ssu.db (a fresh copy of $build/app/ssu.db)"
echo "Operators connect over TCP to port $port (the port stored in the database)"
