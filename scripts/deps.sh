#!/usr/bin/env bash
# Installs the Debian 12 packages the controller and its tests need, when any
# is missing. Sourced by the other scripts.
ZOR_PACKAGES=(qtbase5-dev libqt5serialport5-dev libqt5sql5-sqlite snmp socat sqlite3
              cmake make g++ clang libclang-rt-14-dev)

zor_install_deps() {
    local missing=()
    for p in "${ZOR_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
