#!/usr/bin/env bash
# Our SNMP agent beside net-snmp's snmpd, measured in one run by one client
# process. Not a test: it prints figures.
#
# Usage: bench/snmp/agent_vs_snmpd.sh [build-dir] [rounds] [agent-core] [client-core] [rate]
#
# Placement: every agent (ours, both snmpds, the echo floor) runs pinned to
# the same one core, the client to another one (taskset), so each agent is
# measured on the core the others had; the walks alternate between agents.
# The defaults, cores 0 and 1, suit a 2-core machine.
#
# snmpd is never installed: when it is missing, the package of the version
# of the installed libsnmp40 is downloaded with apt-get download and
# unpacked into the sandbox with dpkg-deb -x (no maintainer script, nothing
# under /etc, no service). Without it the script says so and measures ours
# alone.
#
# Both agents then run in a network namespace of their own (unshare), with
# as many dummy interfaces beside "lo" as make snmpd's interfaces group
# (1.3.6.1.2.1.2: ifNumber and 22 columns a row) the size of our subtree
# R = 1.3.6.1.4.1.4731.1. The controller runs in emulator mode in a sandbox
# with the run script's card plan, its agent on 127.0.0.250:5001. snmpd runs
# twice on 127.0.0.1, each at a free UDP port and without its per-request
# connection log: as packaged ("snmpd"), and with its host access check
# (hosts_ctl, which reads /etc/hosts.allow and hosts.deny for every
# datagram) answered "allowed" at once by a stub preloaded from the sandbox
# ("snmpd-nowrap"). A bare UDP echo server ("echo", bench_udp_echo) on the
# same core gives the floor: the processor time per datagram that the
# kernel's receive, send and wake-up cost any agent.
#
# Every agent is asked alike: the client sends at most `rate` requests a
# second (default 1,000) to each, below the bound of our agent (2,000 a
# second, a tenth of a second's worth at once), so that ours is never paced
# by its bound while the others run free; each request then meets an idle
# agent, which wakes for it, as with a real manager.
#
# The client (bench_snmp_client) repeats whole walks, alternating the
# agents, for GetNext and GetBulk with max-repetitions 10 and 50, with the
# read-write communities (ours "qiv", snmpd's "private") and the read-only
# ones with their views (ours "brig", snmpd's "public" through a view of the
# interfaces group).
#
# With ZOR_BENCH_PROFILE set to a directory, only ours is asked, with the
# read-write community: a GetNext and a GetBulk r=10 run of `rounds` walks
# each, each under "perf record" of the controller's process (next.data,
# bulk10.data, with call graphs) and "perf stat" of its system calls
# (next.stat, bulk10.stat), and the client's figures of each (next.txt,
# bulk10.txt); then the echo floor under "perf record" alike (echo.data,
# echo.txt). Nothing else is printed. It counts each agent's processor time around its own
# walks from /proc/<pid>/task/*/schedstat, in nanoseconds, and prints the
# agent CPU per binding returned (those past the subtree in a walk's last
# answer included) and per request, ours / each snmpd's per binding, and
# ours / the echo floor per request. Then ours alone, walks of R and of
# R.3.9 alternating, shows that our cost per binding does not depend on
# where a walk starts: measured apart, because the first request after
# another agent ran on the core pays for cold caches, once per walk, and a
# walk of R.3.9 has fewer requests to spread it over.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
rounds=${2:-20}
agent_core=${3:-0}
client_core=${4:-1}
rate=${5:-1000}

if [ -z "${ZOR_BENCH_INSIDE:-}" ]; then
    . "$top/scripts/deps.sh"
    zor_install_deps
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j3 --target zor zor_db bench_snmp_client bench_udp_echo >/dev/null

    sandbox=$(mktemp -d /tmp/zor-bench-snmp-XXXXXX)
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
    [ -n "$snmpd_bin" ] || {
        echo "snmpd is not available (not installed, and no snmpd package of libsnmp40's version to unpack);"
        echo "measuring ours alone"
    }
    # A network namespace of its own: root's, or a user namespace's.
    netns=(unshare -n)
    [ "$(id -u)" -eq 0 ] || netns=(unshare -r -n)
    [ -n "${ZOR_BENCH_PROFILE:-}" ] && snmpd_bin="" && mkdir -p "$ZOR_BENCH_PROFILE"
    ZOR_BENCH_INSIDE=1 ZOR_BENCH_SANDBOX=$sandbox ZOR_BENCH_SNMPD=$snmpd_bin \
        exec "${netns[@]}" bash "$0" "$build" "$rounds" "$agent_core" "$client_core" "$rate"
fi

# --- inside the namespace -----------------------------------------------------
sandbox=$ZOR_BENCH_SANDBOX
snmpd_bin=${ZOR_BENCH_SNMPD:-}
client=$build/bench/snmp/bench_snmp_client
ip link set lo up
ours_addr=127.0.0.250
zor_pid=""
snmpd_pid=""
nowrap_pid=""
echo_pid=""
stop() {
    [ -n "$1" ] && kill -TERM "$1" 2>/dev/null && wait "$1" 2>/dev/null || true
}
cleanup() {
    stop "$zor_pid"
    stop "$snmpd_pid"
    stop "$nowrap_pid"
    stop "$echo_pid"
}
trap cleanup EXIT
on_agent_core=(taskset -c "$agent_core")
on_client_core=(taskset -c "$client_core")

# A port that no TCP or UDP socket of this namespace holds.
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

# --- our agent ------------------------------------------------------------------
bash "$top/scripts/prepare-sandbox.sh" "$build" "$sandbox" >/dev/null
cat >"$sandbox/app/cardsConfig.json" <<'JSON'
[{"slot":"A02","cardType":"CardInput"},{"slot":"A04","cardType":"CardGNSS"},
 {"slot":"A06","cardType":"CardClock"},{"slot":"A10","cardType":"CardOutput"},
 {"slot":"A14","cardType":"CardDistrib"},{"slot":"A18","cardType":"CardBM"}]
JSON
sqlite3 "$sandbox/app/ssu.db" \
    "UPDATE Params SET val = '$ours_addr' WHERE id = 1; UPDATE Params SET val = $(free_port) WHERE id = 3;"
SSU_ROOT=$sandbox SSU_APP_DIR=$sandbox/app "${on_agent_core[@]}" "$build/app/zor" emul >"$sandbox/zor.log" 2>&1 &
zor_pid=$!
ours_tree=.1.3.6.1.4.1.4731.1
rows=0
for _ in $(seq 60); do
    rows=$(snmpwalk "${snmp_opts[@]}" -v2c -c brig "udp:$ours_addr:5001" $ours_tree.2.1.2 2>/dev/null | wc -l || true)
    [ "$rows" -ge 6 ] && break
    sleep 1
done
[ "$rows" -ge 6 ] || { echo "our agent did not come up (log: $sandbox/zor.log)"; exit 1; }
# Let the card model settle before the walks are counted.
sleep 5
ours_count=$(snmpwalk "${snmp_opts[@]}" -v2c -c qiv "udp:$ours_addr:5001" $ours_tree | grep -vc "No more variables")

# --- snmpd ------------------------------------------------------------------------
theirs_tree=.1.3.6.1.2.1.2
theirs_count=0
if [ -n "$snmpd_bin" ]; then
    # ifNumber and 22 columns per interface: enough dummies beside lo.
    interfaces=$(((ours_count - 1 + 11) / 22))
    # Dummy interfaces, or veth pairs where the kernel has no dummy type.
    made=1
    while [ "$made" -lt "$interfaces" ]; do
        if ip link add "bench$made" type dummy 2>/dev/null; then
            made=$((made + 1))
        elif [ $((interfaces - made)) -ge 2 ] && ip link add "bench$made" type veth peer name "bench$((made + 1))"; then
            made=$((made + 2))
        else
            ip link add "bench$made" type veth peer name "benchp$made" || break
            made=$((made + 2))
        fi
    done
    interfaces=$made
    cat >"$sandbox/snmpd.conf" <<CONF
dontLogTCPWrappersConnects yes
view ifview included $theirs_tree
rocommunity public 127.0.0.1 -V ifview
rwcommunity private 127.0.0.1
CONF
    # The host access check answered at once: hosts_ctl, which the agent
    # library calls for every datagram, from a stub preloaded ahead of
    # libwrap.
    cat >"$sandbox/hosts_ctl_allow.c" <<'C'
int hosts_ctl(char *daemon, char *name, char *addr, char *user)
{
    (void)daemon; (void)name; (void)addr; (void)user;
    return 1;
}
C
    cc -shared -fPIC -O2 -o "$sandbox/hosts_ctl_allow.so" "$sandbox/hosts_ctl_allow.c"
    # snmpd on its own port and persistent directory; prints its pid, or
    # nothing when it does not answer.
    start_snmpd() {
        local name=$1 port=$2 preload=$3 pid
        mkdir -p "$sandbox/$name"
        SNMP_PERSISTENT_DIR=$sandbox/$name LD_PRELOAD=$preload "${on_agent_core[@]}" \
            "$snmpd_bin" -f -Lf /dev/null -C -c "$sandbox/snmpd.conf" "udp:127.0.0.1:$port" \
            >"$sandbox/$name.log" 2>&1 &
        pid=$!
        for _ in $(seq 30); do
            snmpget "${snmp_opts[@]}" -v2c -c public "udp:127.0.0.1:$port" .1.3.6.1.2.1.2.1.0 >/dev/null 2>&1 && break
            sleep 1
        done
        if snmpget "${snmp_opts[@]}" -v2c -c public "udp:127.0.0.1:$port" .1.3.6.1.2.1.2.1.0 >/dev/null 2>&1; then
            echo "$pid"
        else
            kill -TERM "$pid" 2>/dev/null || true
        fi
    }
    snmpd_port=$(free_port)
    snmpd_pid=$(start_snmpd snmpd "$snmpd_port" "")
    nowrap_port=$(free_port)
    while [ "$nowrap_port" = "$snmpd_port" ]; do nowrap_port=$(free_port); done
    nowrap_pid=$(start_snmpd snmpd-nowrap "$nowrap_port" "$sandbox/hosts_ctl_allow.so")
    if [ -n "$snmpd_pid" ]; then
        theirs_count=$(snmpwalk "${snmp_opts[@]}" -v2c -c private "udp:127.0.0.1:$snmpd_port" $theirs_tree \
            2>/dev/null | grep -vc "No more variables" || true)
    fi
    if [ -z "$snmpd_pid" ] || [ -z "$nowrap_pid" ] || [ "$theirs_count" -eq 0 ]; then
        echo "snmpd did not answer (logs: $sandbox/snmpd.log, $sandbox/snmpd-nowrap.log); measuring ours alone"
        stop "$snmpd_pid"
        stop "$nowrap_pid"
        snmpd_pid=""
        nowrap_pid=""
    fi
fi

# --- the floor: a bare UDP echo server ---------------------------------------------
echo_port=$(free_port)
"${on_agent_core[@]}" "$build/bench/snmp/bench_udp_echo" 127.0.0.1 "$echo_port" >"$sandbox/echo.log" 2>&1 &
echo_pid=$!

if [ -n "${ZOR_BENCH_PROFILE:-}" ]; then
    for tool in next bulk10; do
        ours=("ours,$zor_pid,$ours_addr,5001,qiv,$ours_tree")
        # A warm-up walk, then the one profiled, then the system calls counted.
        "${on_client_core[@]}" "$client" "$tool" 2 "--rate=$rate" "${ours[@]}" >/dev/null
        perf record -q -F 20000 --call-graph dwarf,16384 -p "$zor_pid" -o "$ZOR_BENCH_PROFILE/$tool.data" -- \
            "${on_client_core[@]}" "$client" "$tool" "$rounds" "--rate=$rate" "${ours[@]}" \
            >"$ZOR_BENCH_PROFILE/$tool.txt" 2>/dev/null
        perf stat -e 'syscalls:sys_enter_*' -p "$zor_pid" -o "$ZOR_BENCH_PROFILE/$tool.stat" -- \
            "${on_client_core[@]}" "$client" "$tool" "$rounds" "--rate=$rate" "${ours[@]}" \
            >>"$ZOR_BENCH_PROFILE/$tool.txt" 2>/dev/null || true
    done
    # The floor alike, for what its kernel and wake-ups cost beside ours.
    perf record -q -F 20000 --call-graph dwarf,16384 -p "$echo_pid" -o "$ZOR_BENCH_PROFILE/echo.data" -- \
        "${on_client_core[@]}" "$client" next "$rounds" "--rate=$rate" "echo,$echo_pid,127.0.0.1,$echo_port,,$ours_tree" \
        >"$ZOR_BENCH_PROFILE/echo.txt" 2>/dev/null
    exit 0
fi

echo "ours:   udp:$ours_addr:5001, subtree $ours_tree, $ours_count bindings in it (read-write)"
[ -n "$snmpd_pid" ] && echo "snmpd:  udp:127.0.0.1:$snmpd_port (as packaged) and :$nowrap_port (host check" \
    "answered at once), subtree $theirs_tree, $theirs_count bindings in it (read-write; $interfaces interfaces;" \
    "$snmpd_bin)"
echo "echo:   udp:127.0.0.1:$echo_port"
echo "cores:  agents on $agent_core, client on $client_core"
echo "rounds: $rounds whole walks per agent and figure, agents alternating, at most $rate requests a second to each"

# "<label> <bindings> <requests> <walks> <cpu ns/binding> <cpu ns/request> <wall us/binding>" lines.
run() {
    local tool=$1 ours_comm=$2 theirs_comm=$3
    local agents=("ours,$zor_pid,$ours_addr,5001,$ours_comm,$ours_tree")
    [ -n "$snmpd_pid" ] && agents+=("snmpd,$snmpd_pid,127.0.0.1,$snmpd_port,$theirs_comm,$theirs_tree"
                                    "snmpd-nowrap,$nowrap_pid,127.0.0.1,$nowrap_port,$theirs_comm,$theirs_tree")
    [ "$tool" = next ] && agents+=("echo,$echo_pid,127.0.0.1,$echo_port,,$ours_tree")
    "${on_client_core[@]}" "$client" "$tool" "$rounds" "--rate=$rate" "${agents[@]}"
    [ "$ours_comm" = qiv ] || return 0
    "${on_client_core[@]}" "$client" "$tool" "$rounds" "--rate=$rate" "ours-alone,$zor_pid,$ours_addr,5001,$ours_comm,$ours_tree" \
        "ours-R.3.9,$zor_pid,$ours_addr,5001,$ours_comm,$ours_tree.3.9"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

printf '\n%-10s %-7s %-13s %9s %9s %14s %14s %11s\n' "community" "tool" "agent" "bindings" "requests" \
    "CPU ns/bind." "CPU ns/req." "wall us/b."
for pair in "qiv private read-write" "brig public read-only"; do
    read -r ours_comm theirs_comm label <<<"$pair"
    for tool in next bulk10 bulk50; do
        out=$(run "$tool" "$ours_comm" "$theirs_comm") || { echo "$label $tool: the client failed"; continue; }
        while read -r agent bindings requests walks cpu cpureq wall; do
            printf '%-10s %-7s %-13s %9s %9s %14s %14s %11s\n' "$label" "$tool" "$agent" "$bindings" "$requests" \
                "$cpu" "$cpureq" "$wall"
        done <<<"$out"
        field() { awk -v a="$1" -v f="$2" '$1 == a { print $f }' <<<"$out"; }
        ours=$(field ours 5)
        for theirs in snmpd snmpd-nowrap; do
            t=$(field "$theirs" 5)
            [ -n "$t" ] && printf '%-10s %-7s %-13s %9s %9s %14s\n' "$label" "$tool" "/$theirs" "" "" "$(ratio "$ours" "$t")"
        done
        part=$(field ours-R.3.9 5)
        [ -n "$part" ] && printf '%-10s %-7s %-13s %9s %9s %14s\n' "$label" "$tool" "R.3.9/R" "" "" \
            "$(ratio "$part" "$(field ours-alone 5)")"
        floor=$(field echo 6)
        [ -n "$floor" ] && printf '%-10s %-7s %-13s %9s %9s %14s %14s\n' "$label" "$tool" "/echo" "" "" "" \
            "$(ratio "$(field ours 6)" "$floor")"
    done
done
echo
echo "sandbox: $sandbox"
