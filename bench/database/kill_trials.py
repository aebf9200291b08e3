#!/usr/bin/env python3
"""Kill -9 trials of the database store, run by hand (not a test).

Each trial starts the built controller in emulator mode in a fresh sandbox
and logs three operators in, each changing a table of its own:
  - channel tags:  "set channelTags <n> c<trial>_<seq>"    (admin)
  - output tags:   "set OutTags <n> o<trial>_<seq>"        (admin)
  - accounts:      "user add a<trial>_<seq> Pw1 User"      (security)
paced at one line every 0.1 s, or unpaced (the next line as soon as the
answer is read). The controller is killed with SIGKILL at a random instant
between 1 and 4 s, then started again on the same folder, and every change
answered "Command complete" is looked for through the controller itself:
"get channelTags <n>" and "get OutTags <n>" must show that tag or a later
one, "get userslist" must list every account added. After an orderly stop of
the second run, the sqlite3 shell checks the file's integrity and finds
every answered tag row.

Run it inside a private network namespace, as the tests are:
  unshare -n sh -c 'ip link set lo up; python3 bench/database/kill_trials.py build 100 paced'

Usage: kill_trials.py <build-dir> [trials] [paced|unpaced] [address]
"""
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import benchsandbox

HEADER = re.compile(rb"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d, ZOR-003, ")


def sqlite(db, sql):
    r = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 10000", db, sql],
                       capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout.strip(), r.stderr.strip()


class Client:
    """A logged-in operator on the command port."""

    def __init__(self, port, user, password):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buf = b""
        self.prompt = user.encode() + b"@SSU-> "
        self.read_until(b"Login: ")
        self.sock.sendall(user.encode() + b"\r\n")
        self.read_until(b"Password: ")
        self.sock.sendall(password.encode() + b"\r\n")
        self.read_until(self.prompt)

    def read_until(self, text, bound=30.0):
        end = time.time() + bound
        while text not in self.buf:
            if time.time() > end:
                raise TimeoutError(text)
            self.sock.settimeout(max(0.05, end - time.time()))
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.buf += data
        i = self.buf.index(text) + len(text)
        got, self.buf = self.buf[:i], self.buf[i:]
        return got

    def ask(self, line):
        """The reply to `line`: what follows its echo up to the prompt;
        event lines that come in between are skipped."""
        line = line.encode()
        self.sock.sendall(line + b"\r\n")
        while True:
            reply = self.read_until(self.prompt)
            if line + b"\r\n" in reply:
                return reply[reply.index(line + b"\r\n") + len(line) + 2:]

    def close(self):
        self.sock.close()


def body(reply):
    """The lines of a reply after its header line, without the prompt."""
    m = HEADER.search(reply)
    text = reply[reply.index(b"\r\n", m.end()) + 2:] if m else reply
    return [l.decode(errors="replace") for l in text.split(b"\r\n")[:-1]]


class Writer(threading.Thread):
    """One operator changing one table until the connection ends; `acked`
    holds (key, value) of each change answered "Command complete"."""

    def __init__(self, port, kind, trial, paced):
        super().__init__(daemon=True)
        self.port, self.kind, self.trial, self.paced = port, kind, trial, paced
        self.acked = []
        self.ready = threading.Event()

    def line(self, seq):
        if self.kind == "chan":
            return "set channelTags %d c%d_%d" % (seq % 10, self.trial, seq), ("chan", seq % 10, seq)
        if self.kind == "out":
            return "set OutTags %d o%d_%d" % (seq % 20, self.trial, seq), ("out", seq % 20, seq)
        name = "a%d_%d" % (self.trial, seq)
        return "user add %s Pw1 User" % name, ("user", name, seq)

    def run(self):
        try:
            user, password = ("security", "security1") if self.kind == "user" else ("admin", "admin1")
            c = Client(self.port, user, password)
            self.ready.set()
            seq = 0
            while True:
                start = time.time()
                text, change = self.line(seq)
                if b"Command complete" in c.ask(text):
                    self.acked.append(change)
                seq += 1
                if self.paced:
                    time.sleep(max(0.0, 0.1 - (time.time() - start)))
        except Exception:  # the kill ends every session
            self.ready.set()


def start(build, root, log_name):
    env = benchsandbox.environment(root)
    log = open(os.path.join(root, log_name), "w")
    zor = subprocess.Popen([os.path.join(build, "app", "zor"), "emul"], env=env, stdout=log,
                           stderr=subprocess.STDOUT)
    return zor, log


def wait_port(port, bound=30.0):
    end = time.time() + bound
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def trial(build, number, paced, address):
    root = tempfile.mkdtemp(prefix="zor-kill-")
    try:
        port = benchsandbox.free_port()
        db = benchsandbox.prepare(build, root, port, address)
        zor, log = start(build, root, "zor.log")
        if not wait_port(port):
            raise RuntimeError("no command port")
        writers = [Writer(port, kind, number, paced) for kind in ("chan", "out", "user")]
        for w in writers:
            w.start()
        for w in writers:
            w.ready.wait(30)
        time.sleep(random.uniform(1.0, 4.0))
        zor.send_signal(signal.SIGKILL)
        zor.wait(10)
        for w in writers:
            w.join(10)
        log.close()
        acked = [c for w in writers for c in w.acked]

        # The second run, on the same folder: what it shows.
        zor, log = start(build, root, "zor2.log")
        if not wait_port(port):
            raise RuntimeError("no command port after the restart")
        c = Client(port, "security", "security1")
        shown = {}
        for n in range(10):
            shown[("chan", n)] = (body(c.ask("get channelTags %d" % n)) or [""])[0]
        for n in range(20):
            shown[("out", n)] = (body(c.ask("get OutTags %d" % n)) or [""])[0]
        users = {l.split(",")[0].strip() for l in body(c.ask("get userslist"))}
        c.close()
        zor.send_signal(signal.SIGTERM)
        zor.wait(30)
        log.close()

        lost = []
        last = {}
        for kind, key, seq in acked:
            if kind == "user":
                if key not in users:
                    lost.append("a%d_%d" % (number, seq))
            else:
                last[(kind, key)] = max(seq, last.get((kind, key), -1))
        for (kind, key), seq in last.items():
            value = shown.get((kind, key), "")
            m = re.match(r"[co]\d+_(\d+)$", value)
            if not m or int(m.group(1)) < seq:
                lost.append("%s %d: shown %r, answered %d" % (kind, key, value, seq))
        # Every answered tag row is in the file.
        rc, rows, err = sqlite(db, "SELECT tag FROM TagsChans UNION ALL SELECT tag FROM TagsOutput;")
        rows = set(rows.split("\n")) if rows else set()
        for kind, key, seq in acked:
            if kind != "user":
                tag = "%s%d_%d" % ("c" if kind == "chan" else "o", number, seq)
                if tag not in rows:
                    lost.append("row " + tag)
        rc, integrity, err = sqlite(db, "PRAGMA integrity_check;")
        return len(acked), lost, integrity if rc == 0 else "shell error: " + err
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    paced = (sys.argv[3] if len(sys.argv) > 3 else "paced") != "unpaced"
    address = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.51"
    total_acked = total_lost = corrupt = trials_losing = 0
    for number in range(trials):
        acked, lost, integrity = trial(build, number, paced, address)
        total_acked += acked
        total_lost += len(lost)
        trials_losing += 1 if lost else 0
        corrupt += 0 if integrity == "ok" else 1
        print("trial %3d: %4d answered, %d lost %s, integrity %s" % (number, acked, len(lost), lost[:5], integrity),
              flush=True)
    print("%s, %d trials: %d answered changes, %d lost (in %d trials), %d corrupt files"
          % ("paced" if paced else "unpaced", trials, total_acked, total_lost, trials_losing, corrupt))
    return 0 if total_lost == 0 and corrupt == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
