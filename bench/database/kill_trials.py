#!/usr/bin/env python3
"""Kill -9 trials of the database store, run by hand (not a test).

Each trial starts the built controller in emulator mode in a fresh sandbox,
logs two TCP sessions in as "admin" and has each set a tag every 0.1 s
("set channelTags <n> k<trial>_<session>_<seq>"), kills the controller with
SIGKILL at a random instant between 1 and 4 s, and then reads the database
with the sqlite3 shell: its integrity check and which tags answered
"Command complete" are missing from "TagsChans".

Run it inside a private network namespace, as the tests are:
  unshare -n sh -c 'ip link set lo up; python3 bench/database/kill_trials.py build 100'

Usage: kill_trials.py <build-dir> [trials] [address]
"""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def sqlite(db, sql):
    r = subprocess.run(["sqlite3", "-batch", "-cmd", ".timeout 10000", db, sql],
                       capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout.strip(), r.stderr.strip()


class Session(threading.Thread):
    """One operator: logs in, then sets a tag every 0.1 s until the
    connection ends; `acked` holds the tags answered "Command complete"."""

    def __init__(self, port, trial, number):
        super().__init__(daemon=True)
        self.port, self.trial, self.number = port, trial, number
        self.acked = []
        self.ready = threading.Event()
        self.error = None

    def read_until(self, sock, buf, text, bound=15.0):
        end = time.time() + bound
        while text not in buf:
            if time.time() > end:
                raise TimeoutError(text)
            sock.settimeout(max(0.05, end - time.time()))
            data = sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            buf += data
        i = buf.index(text) + len(text)
        return buf[:i], buf[i:]

    def run(self):
        try:
            sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            buf = b""
            _, buf = self.read_until(sock, buf, b"Login: ")
            sock.sendall(b"admin\r\n")
            _, buf = self.read_until(sock, buf, b"Password: ")
            sock.sendall(b"admin1\r\n")
            prompt = b"admin@SSU-> "
            _, buf = self.read_until(sock, buf, prompt)
            self.ready.set()
            seq = 0
            while True:
                tag = "k%d_%d_%d" % (self.trial, self.number, seq)
                line = ("set channelTags %d %s" % (seq % 10, tag)).encode()
                start = time.time()
                sock.sendall(line + b"\r\n")
                # The answer: the echo of the line, the header, the text, the
                # prompt; event lines of the tags may come in between.
                while True:
                    reply, buf = self.read_until(sock, buf, prompt)
                    if line + b"\r\n" in reply:
                        break
                if b"Command complete" in reply:
                    self.acked.append(tag)
                seq += 1
                time.sleep(max(0.0, 0.1 - (time.time() - start)))
        except Exception as e:  # the kill ends every session
            self.error = e
            self.ready.set()


def trial(build, number, address):
    root = tempfile.mkdtemp(prefix="zor-kill-")
    try:
        subprocess.run(["bash", os.path.join(TOP, "scripts", "prepare-sandbox.sh"), build, root],
                       check=True, capture_output=True)
        with open(os.path.join(root, "app", "cardsConfig.json"), "w") as f:
            f.write('[{"slot":"A18","cardType":"CardBM"}]')
        db = os.path.join(root, "app", "ssu.db")
        port = free_port()
        sqlite(db, "UPDATE Params SET val = %d WHERE id = 3; UPDATE Params SET val = '%s' WHERE id = 1;"
               % (port, address))
        env = dict(os.environ, SSU_ROOT=root, SSU_APP_DIR=os.path.join(root, "app"))
        log = open(os.path.join(root, "zor.log"), "w")
        zor = subprocess.Popen([os.path.join(build, "app", "zor"), "emul"], env=env, stdout=log,
                               stderr=subprocess.STDOUT)
        sessions = []
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        for n in range(2):
            s = Session(port, number, n)
            s.start()
            sessions.append(s)
        for s in sessions:
            s.ready.wait(20)
        time.sleep(random.uniform(1.0, 4.0))
        zor.send_signal(signal.SIGKILL)
        zor.wait(10)
        for s in sessions:
            s.join(10)
        log.close()
        acked = [t for s in sessions for t in s.acked]
        rc, integrity, err = sqlite(db, "PRAGMA integrity_check;")
        rc2, stored, err2 = sqlite(db, "SELECT tag FROM TagsChans;")
        stored = set(stored.split("\n")) if stored else set()
        lost = [t for t in acked if t not in stored]
        return len(acked), lost, integrity if rc == 0 else "shell error: " + err
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.51"
    total_acked = 0
    total_lost = 0
    corrupt = 0
    trials_losing = 0
    for number in range(trials):
        acked, lost, integrity = trial(build, number, address)
        total_acked += acked
        total_lost += len(lost)
        trials_losing += 1 if lost else 0
        corrupt += 0 if integrity == "ok" else 1
        print("trial %3d: %3d acknowledged, %d lost %s, integrity %s" % (number, acked, len(lost), lost, integrity),
              flush=True)
    print("%d trials: %d acknowledged changes, %d lost (in %d trials), %d corrupt files"
          % (trials, total_acked, total_lost, trials_losing, corrupt))
    return 0 if total_lost == 0 and corrupt == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
