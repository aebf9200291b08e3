#!/usr/bin/env bash
# Our SNMP agent beside net-snmp's snmpd, measured with the same net-snmp
# tools in one run. Not a test: it prints figures.
#
# Usage: bench/snmp/agent_vs_snmpd.sh [build-dir]
#
# The controller runs in emulator mode in a sandbox, its agent on
# 127.0.0.250:5001; snmpd serves its own default tree on 127.0.0.1 at a free
# UDP port with the one line "rocommunity public 127.0.0.1". snmpd is never
# installed: when it is missing, the package of the version of the installed
# libsnmp40 is downloaded with apt-get download and unpacked into the
# sandbox with dpkg-deb -x (no maintainer script, nothing under /etc, no
# service). Without it the script says so and measures ours alone.
#
# Per agent and tool (snmpwalk, snmpbulkwalk -Cr10, snmpbulkwalk -Cr50):
# ours over R = 1.3.6.1.4.1.4731.1, snmpd's over the MIB-2 group whose
# count of bindings is nearest ours; each figure repeats the walk to at
# least 10,000 bindings, and the median of five figures is printed:
# seconds per 1,000 bindings, agent CPU per binding (utime + stime less the
# agent's own use in an equally long quiet interval) and ours / snmpd's.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/deps.sh"
zor_install_deps

build=${1:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 --target zor zor_db >/dev/null

sandbox=$(mktemp -d /tmp/zor-bench-snmp-XXXXXX)
ours_addr=127.0.0.250
zor_pid=""
snmpd_pid=""
cleanup() {
    [ -n "$zor_pid" ] && kill -TERM "$zor_pid" 2>/dev/null && wait "$zor_pid" 2>/dev/null || true
    [ -n "$snmpd_pid" ] && kill -TERM "$snmpd_pid" 2>/dev/null && wait "$snmpd_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A port that no TCP or UDP socket of this machine holds.
free_port() {
    local port hex
    while :; do
        port=$((20000 + RANDOM % 40000))
        hex=$(printf ':%04X ' "$port")
        if ! grep -q "$hex" /proc/net/tcp /proc/net/udp /proc/net/tcp6 /proc/net/udp6 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}

export SNMP_PERSISTENT_DIR=$sandbox/snmp
export SNMPCONFPATH=$sandbox/snmp
mkdir -p "$SNMP_PERSISTENT_DIR"
snmp_opts=(-m '' -On -r 0 -t 1)

# --- our agent ---------------------------------------------------------------
bash "$top/scripts/prepare-sandbox.sh" "$build" "$sandbox" >/dev/null
cat >"$sandbox/app/cardsConfig.json" <<'JSON'
[{"slot":"A02","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},
 {"slot":"A06","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},
 {"slot":"A14","cardType":"CardDistrib"},{"slot":"A18","cardType":"CardBM"}]
JSON
sqlite3 "$sandbox/app/ssu.db" \
    "UPDATE Params SET val = '$ours_addr' WHERE id = 1; UPDATE Params SET val = $(free_port) WHERE id = 3;"
SSU_ROOT=$sandbox SSU_APP_DIR=$sandbox/app "$build/app/zor" emul >"$sandbox/zor.log" 2>&1 &
zor_pid=$!
ours_agent=udp:$ours_addr:5001
ours_tree=.1.3.6.1.4.1.4731.1
for _ in $(seq 60); do
    rows=$(snmpwalk "${snmp_opts[@]}" -v2c -c brig "$ours_agent" $ours_tree.2.1.2 2>/dev/null | wc -l || true)
    [ "$rows" -ge 6 ] && break
    sleep 1
done
[ "$rows" -ge 6 ] || { echo "our agent did not come up (log: $sandbox/zor.log)"; exit 1; }
ours_count=$(snmpwalk "${snmp_opts[@]}" -v2c -c qiv "$ours_agent" $ours_tree | grep -vc "No more variables")

# --- snmpd -------------------------------------------------------------------
snmpd_bin=$(command -v snmpd || true)
if [ -z "$snmpd_bin" ]; then
    version=$(dpkg-query -W -f='${Version}' libsnmp40 2>/dev/null || true)
    if [ -n "$version" ]; then
        mkdir -p "$sandbox/deb"
        if (cd "$sandbox/deb" && apt-get download -q "snmpd=$version" >/dev/null 2>&1); then
            dpkg-deb -x "$sandbox"/deb/snmpd_*.deb "$sandbox/snmpd-root"
            [ -x "$sandbox/snmpd-root/usr/sbin/snmpd" ] && snmpd_bin=$sandbox/snmpd-root/usr/sbin/snmpd
        fi
    fi
fi
theirs_count=0
if [ -n "$snmpd_bin" ]; then
    snmpd_port=$(free_port)
    echo "rocommunity public 127.0.0.1" >"$sandbox/snmpd.conf"
    "$snmpd_bin" -f -Lo -C -c "$sandbox/snmpd.conf" "udp:127.0.0.1:$snmpd_port" >"$sandbox/snmpd.log" 2>&1 &
    snmpd_pid=$!
    theirs_agent=udp:127.0.0.1:$snmpd_port
    for _ in $(seq 30); do
        snmpget "${snmp_opts[@]}" -v2c -c public "$theirs_agent" .1.3.6.1.2.1.1.3.0 >/dev/null 2>&1 && break
        sleep 1
    done
    # The MIB-2 group nearest ours in size.
    best_diff=-1
    for group in .1.3.6.1.2.1.1 .1.3.6.1.2.1.2; do
        n=$(snmpwalk "${snmp_opts[@]}" -v2c -c public "$theirs_agent" $group 2>/dev/null | grep -vc "No more variables" || true)
        diff=$((n > ours_count ? n - ours_count : ours_count - n))
        if [ "$n" -gt 0 ] && { [ $best_diff -lt 0 ] || [ $diff -lt $best_diff ]; }; then
            best_diff=$diff
            theirs_tree=$group
            theirs_count=$n
        fi
    done
    if [ "$theirs_count" -eq 0 ]; then
        echo "snmpd did not answer (log: $sandbox/snmpd.log); measuring ours alone"
        kill -TERM "$snmpd_pid" 2>/dev/null && wait "$snmpd_pid" 2>/dev/null || true
        snmpd_pid=""
    fi
else
    echo "snmpd is not available (not installed, and no snmpd package of libsnmp40's version to unpack);"
    echo "measuring ours alone"
fi

echo "ours:   $ours_agent, subtree $ours_tree, $ours_count bindings per walk"
if [ -n "$snmpd_pid" ]; then
    echo "snmpd:  $theirs_agent, subtree $theirs_tree, $theirs_count bindings per walk ($snmpd_bin)"
    if [ $((theirs_count * 2)) -lt "$ours_count" ] || [ $((ours_count * 2)) -lt "$theirs_count" ]; then
        echo "note: the two subtrees differ by more than a factor of two"
    fi
fi

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_s=$(getconf CLK_TCK)

# One figure: the walk repeated to at least 10,000 bindings; prints
# "<seconds per 1,000 bindings> <agent CPU microseconds per binding>".
figure() {
    local pid=$1 count=$2; shift 2
    local runs=$(((10000 + count - 1) / count))
    local c0 c1 q0 q1 t0 t1
    c0=$(cpu_ticks "$pid")
    t0=$(date +%s.%N)
    for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1 || true; done
    t1=$(date +%s.%N)
    c1=$(cpu_ticks "$pid")
    # The agent's own use while nobody asks, over as long a time.
    q0=$(cpu_ticks "$pid")
    sleep "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')"
    q1=$(cpu_ticks "$pid")
    echo "$t0 $t1 $c0 $c1 $q0 $q1 $runs $count $ticks_per_s" | awk '{
        bindings = $7 * $8
        busy = ($4 - $3) - ($6 - $5); if (busy < 0) busy = 0
        printf "%.4f %.2f\n", ($2 - $1) / bindings * 1000, busy / $9 / bindings * 1e6 }'
}

median5() { sort -g | sed -n 3p; }

# "<tool label>" then the command without the agent and subtree.
tools=("snmpwalk|snmpwalk -v2c" "snmpbulkwalk -Cr10|snmpbulkwalk -v2c -Cr10" "snmpbulkwalk -Cr50|snmpbulkwalk -v2c -Cr50")
printf '\n%-20s %-6s %14s %16s\n' "tool" "agent" "s/1000 bind." "CPU us/binding"
for entry in "${tools[@]}"; do
    label=${entry%%|*}
    read -r -a cmd <<<"${entry#*|}"
    ours_s=() ours_c=() theirs_s=() theirs_c=()
    for _ in 1 2 3 4 5; do
        read -r s c < <(figure "$zor_pid" "$ours_count" "${cmd[0]}" "${snmp_opts[@]}" "${cmd[@]:1}" -c qiv "$ours_agent" "$ours_tree")
        ours_s+=("$s"); ours_c+=("$c")
        if [ -n "$snmpd_pid" ]; then
            read -r s c < <(figure "$snmpd_pid" "$theirs_count" "${cmd[0]}" "${snmp_opts[@]}" "${cmd[@]:1}" -c public "$theirs_agent" "$theirs_tree")
            theirs_s+=("$s"); theirs_c+=("$c")
        fi
    done
    os=$(printf '%s\n' "${ours_s[@]}" | median5)
    oc=$(printf '%s\n' "${ours_c[@]}" | median5)
    printf '%-20s %-6s %14s %16s\n' "$label" "ours" "$os" "$oc"
    if [ -n "$snmpd_pid" ]; then
        ts=$(printf '%s\n' "${theirs_s[@]}" | median5)
        tc=$(printf '%s\n' "${theirs_c[@]}" | median5)
        printf '%-20s %-6s %14s %16s\n' "" "snmpd" "$ts" "$tc"
        rs=$(awk -v a="$os" -v b="$ts" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
        rc=$(awk -v a="$oc" -v b="$tc" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
        printf '%-20s %-6s %14s %16s\n' "" "ratio" "$rs" "$rc"
    fi
done
echo
echo "sandbox: $sandbox"
