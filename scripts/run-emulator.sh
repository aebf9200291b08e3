#!/usr/bin/env bash
# Builds the controller and starts it in emulator mode in a fresh sandbox,
# on a fresh copy of the shipped database, with both serial consoles linked
# to pseudo-terminals. The controller's debug channel goes to zor.log in the
# sandbox, so the terminal keeps only what the person needs. Stop it with
# Ctrl-C (SIGINT) or SIGTERM: the controller is stopped, then the consoles'
# links; the sandbox stays. When another program holds the controller's TCP
# port or its SNMP port, the run says so on the terminal and stops (status 1).
# Usage: scripts/run-emulator.sh [build-dir]
#   Without a build folder it configures and builds build/ first; with one,
#   the program already built there is run as it is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/deps.sh"
zor_install_deps

if [ $# -ge 1 ]; then
    build=$(cd "$1" && pwd)
    [ -x "$build/app/zor" ] || { echo "No program at $build/app/zor" >&2; exit 1; }
else
    build=$top/build
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "$(nproc)" --target zor zor_db
fi

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/zor-run-XXXXXX")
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

zor=""
links=()
stop_all() {
    trap - EXIT INT TERM
    if [ -n "$zor" ] && kill -0 "$zor" 2>/dev/null; then
        kill -TERM "$zor" 2>/dev/null || true
        # The controller stops its workers first; it is killed only when it
        # has not ended within 20 s.
        for _ in $(seq 200); do
            kill -0 "$zor" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$zor" 2>/dev/null || true
        wait "$zor" 2>/dev/null || true
    fi
    for pid in "${links[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "Stopped. The sandbox stays: $sandbox (its debug log: $sandbox/zor.log)"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Each console is a pseudo-terminal pair: one end linked as the board's
# device, which the controller opens at start, the other for the operator's
# terminal. The links run in a session of their own, so that a Ctrl-C at
# this terminal does not end them under the running controller: they stop
# after it, from the trap above.
for n in 0 2; do
    rm -f "$sandbox/console-ttymxc$n"
    setsid socat "pty,raw,echo=0,link=$sandbox/console-ttymxc$n" "pty,raw,echo=0,link=$sandbox/dev/ttymxc$n" &
    links+=($!)
done
for n in 0 2; do
    for _ in $(seq 100); do
        [ -e "$sandbox/dev/ttymxc$n" ] && [ -e "$sandbox/console-ttymxc$n" ] && break
        sleep 0.1
    done
    [ -e "$sandbox/dev/ttymxc$n" ] || { echo "The console ttymxc$n could not be linked" >&2; exit 1; }
done
echo "Console ttymxc0: socat -,rawer,escape=0x1d $sandbox/console-ttymxc0"
echo "Console ttymxc2: socat -,rawer,escape=0x1d $sandbox/console-ttymxc2"
echo "(press Enter for \"Login: \"; type exit before Ctrl-] leaves the terminal: the console stays logged in)"
echo "Debug log: $sandbox/zor.log (tail -f it to follow the controller)"

# The ports the controller takes, read before it holds the database.
tcp_port=$(sqlite3 "$sandbox/app/ssu.db" "SELECT val FROM Params WHERE id = 3;")
snmp_address=$(sqlite3 "$sandbox/app/ssu.db" "SELECT val FROM Params WHERE id = 1;")
snmp_port=5001

export SSU_ROOT=$sandbox
export SSU_APP_DIR=$sandbox/app
# A session of its own, so that a Ctrl-C at this terminal reaches the
# controller once, from the trap above, and not twice. Its debug channel
# (the standard error) goes to the log file.
setsid "$build/app/zor" emul 2>"$sandbox/zor.log" &
zor=$!

# The controller tries a TCP port another program holds again every second
# and says so only in its log, and its SNMP agent stays without a socket: the
# operator's client would talk to that other program. Until the controller
# listens on its TCP port and holds its SNMP port (or 120 s have passed),
# its log is watched; a port it cannot take is said here and the run stops.
log=$sandbox/zor.log
# Whether the controller holds a UDP socket at the SNMP port.
snmp_bound() {
    local inodes tables=()
    inodes=$( (for fd in /proc/"$zor"/fd/*; do readlink "$fd" || true; done) 2>/dev/null |
             sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' | tr '\n' ' ')
    [ -n "$inodes" ] || return 1
    for t in /proc/net/udp /proc/net/udp6; do
        [ -r "$t" ] && tables+=("$t")
    done
    [ ${#tables[@]} -gt 0 ] || return 1
    awk -v port="$(printf ':%04X' "$snmp_port")" -v inodes="$inodes" '
        BEGIN { n = split(inodes, list, " "); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
        FNR > 1 && substr($2, length($2) - 4) == port && ($10 in mine) { found = 1 }
        END { exit !found }' "${tables[@]}"
}
port_taken() {
    echo "$1 is taken by another program: the controller cannot serve on it, so it is stopped." >&2
    echo "Stop that program (or run this command where the port is free) and start again." >&2
    exit 1
}
tcp_done="" snmp_done=""
for _ in $(seq 600); do
    kill -0 "$zor" 2>/dev/null || break
    if [ -z "$tcp_done" ]; then
        if grep -q "Server started!" "$log"; then
            tcp_done=1
        elif reason=$(grep -m 1 "Unable to start the server" "$log"); then
            case $reason in
            *"already in use"*) port_taken "TCP port $tcp_port" ;;
            esac
            echo "The controller cannot listen on TCP port $tcp_port: ${reason#*Unable to start the server: }" >&2
            exit 1
        fi
    fi
    if [ -z "$snmp_done" ]; then
        if reason=$(grep -m 1 "SNMP agent bind error" "$log"); then
            case $reason in
            *"already in use"*) port_taken "UDP port $snmp_port at $snmp_address (SNMP)" ;;
            esac
            # An address the machine does not have: the controller runs on
            # without SNMP, as its log says.
            snmp_done=1
        elif snmp_bound; then
            snmp_done=1
        fi
    fi
    [ -n "$tcp_done" ] && [ -n "$snmp_done" ] && break
    sleep 0.2
done

status=0
wait "$zor" || status=$?
zor=""
exit "$status"
