#!/usr/bin/env bash
# Prepares a sandbox folder for the controller: the board's folders, a fresh
# copy of the shipped database with its factory copy beside it, and a network
# configuration file holding the database's address, netmask and gateway.
# Prints where operators connect.
# Usage: scripts/prepare-sandbox.sh <build-dir> <sandbox-dir>
set -euo pipefail
build=$1
sandbox=$2

mkdir -p "$sandbox/dev" "$sandbox/etc/network" "$sandbox/app"
for db in ssu.db ssu_default.db; do
    cp -f "$build/app/$db" "$sandbox/app/$db"
    chmod u+w "$sandbox/app/$db"
done

param() {
    sqlite3 "$sandbox/app/ssu.db" "SELECT val FROM Params WHERE id = $1;"
}
printf 'auto lo\niface lo inet loopback\n\nauto eth0\niface eth0 inet static\n\taddress %s\n\tnetmask %s\n\tgateway %s\n' \
    "$(param 1)" "$(param 2)" "$(param 4)" >"$sandbox/etc/network/interfaces"

port=$(param 3)
echo "Database: $sandbox/app/ssu.db (a fresh copy of $build/app/ssu.db; factory copy beside it)"
echo "Network configuration: $sandbox/etc/network/interfaces"
echo "Operators connect over TCP to port $port (the port stored in the database)"
