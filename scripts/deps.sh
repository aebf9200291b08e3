#!/usr/bin/env bash
# Installs the Debian 12 packages the controller and its tests need, when any
# is missing. Sourced by the other scripts.
ZOR_PACKAGES=(qtbase5-dev libqt5serialport5-dev libqt5sql5-sqlite snmp socat sqlite3
              cmake make ninja-build g++ clang libclang-rt-14-dev)

# How long (seconds) apt-get waits for another package manager to let go of
# its lock: a machine that has just booted often runs an update or install of
# its own.
ZOR_APT_LOCK_WAIT=${ZOR_APT_LOCK_WAIT:-600}

# apt-get update with the lock wait. apt-get waits for the dpkg lock by itself
# (DPkg::Lock::Timeout) but gives up at once on the package lists lock, which
# another update holds, so that one is retried here until the same bound.
zor_apt_update() {
    local sudo=$1 waited=0 status log
    log=$(mktemp)
    while :; do
        status=0
        $sudo env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$ZOR_APT_LOCK_WAIT" update -q 2>"$log" || status=$?
        if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$log" && [ "$waited" -lt "$ZOR_APT_LOCK_WAIT" ]; then
            [ "$waited" -eq 0 ] && echo "Waiting for the package lists lock (another apt-get holds it)"
            sleep 5
            waited=$((waited + 5))
            continue
        fi
        cat "$log" >&2
        rm -f "$log"
        return "$status"
    done
}

zor_install_deps() {
    local missing=()
    for p in "${ZOR_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    zor_apt_update "$sudo"
    # env passes DEBIAN_FRONTEND through sudo, which would drop it otherwise.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$ZOR_APT_LOCK_WAIT" \
        install -y -q --no-install-recommends "${missing[@]}"
}
