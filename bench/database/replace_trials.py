#!/usr/bin/env python3
"""Trials of a database file renamed in during a lock outage, run by hand
(not a test).

Each trial starts the built controller in emulator mode in a fresh sandbox
and logs four administrators in; each sets the tags of two channels of its
own ("set channelTags <n> s<session>_<seq>") in bursts of 20 lines, a short
pause between bursts: the burst's lines in one write (pipelined), or each
line once the one before is answered (serial). After about a second, another connection (Python's
sqlite3) takes the file's write lock (BEGIN EXCLUSIVE) and holds it; 7 s
later a copy of the file, with the changes it holds so far, is renamed in
over ssu.db while the lock still holds; the lock is let go 1 s after. The
sessions go on setting for a while, then stop, and every change answered
"Command complete" is looked for:
  - in memory: "get channelTags <n>" must show that tag or a later one of
    the same session (each channel has one writer);
  - in the file: after an orderly stop, the sqlite3 shell must find its row
    in "TagsChans", and the file must pass its integrity check.

Run it inside a private network namespace, as the tests are:
  unshare -n sh -c 'ip link set lo up; python3 bench/database/replace_trials.py build-bench 100'

Usage: replace_trials.py <build-dir> [trials] [pipelined|serial] [address]
With KEEP_SANDBOX=1 in the environment, each trial's folder (the
controller's log among it) is kept, and the first answer other than
"Command complete" of each session is printed.
"""
import os
import random
import re
import shutil
import signal
import sqlite3
import sys
import tempfile
import threading
import time

import benchsandbox
from kill_trials import Client, body, sqlite, start, wait_port

SESSIONS = 4
BURST = 20
# Seconds: the sessions run before the lock is taken; the lock holds the
# old file before the new one is renamed in, and after; the sessions run on
# after it is let go.
BEFORE_LOCK = 1.0
LOCK_BEFORE_RENAME = 7.0
LOCK_AFTER_RENAME = 1.0
AFTER_LOCK = 2.0


def channels(session):
    """The channels a session sets, none shared with another session."""
    return (2 * session, 2 * session + 1)


class Setter(threading.Thread):
    """One administrator setting the tags of its channels in bursts until
    told to stop; `acked` holds (channel, seq) of each change answered
    "Command complete", `other` counts the other answers."""

    def __init__(self, port, session, pipelined):
        super().__init__(daemon=True)
        self.port, self.session, self.pipelined = port, session, pipelined
        self.acked = []
        self.other = 0
        self.first_other = None
        self.error = None
        self.ready = threading.Event()
        self.stop = threading.Event()
        self.client = None

    def run(self):
        try:
            self.client = Client(self.port, "admin", "admin1")
            self.ready.set()
            seq = 0
            while not self.stop.is_set():
                burst = []
                for _ in range(BURST):
                    channel = channels(self.session)[seq % 2]
                    burst.append((channel, seq, "set channelTags %d s%d_%d" % (channel, self.session, seq)))
                    seq += 1
                if self.pipelined:
                    replies = self.ask_all([line for _, _, line in burst])
                else:
                    replies = [self.client.ask(line) for _, _, line in burst]
                for (channel, number, _), reply in zip(burst, replies):
                    if b"Command complete" in reply:
                        self.acked.append((channel, number))
                    else:
                        self.other += 1
                        self.first_other = self.first_other or reply[-300:]
                time.sleep(random.uniform(0.05, 0.3))
        except Exception as e:  # said in the trial's line
            self.error = "session %d: %r" % (self.session, e)
            self.ready.set()


    def ask_all(self, lines):
        """The replies to `lines`, sent in one write: each is what follows
        its echo up to the prompt, in the order of the lines."""
        c = self.client
        c.sock.sendall(b"".join(line.encode() + b"\r\n" for line in lines))
        replies = []
        for line in lines:
            echo = line.encode() + b"\r\n"
            while True:
                reply = c.read_until(c.prompt)
                if echo in reply:
                    replies.append(reply[reply.index(echo) + len(echo):])
                    break
        return replies


class Outage(threading.Thread):
    """The outside writer: holds the file's write lock, renames a copy of
    the file in while it holds it, and lets go after."""

    def __init__(self, db):
        super().__init__(daemon=True)
        self.db = db
        self.error = None
        self.renamed = threading.Event()

    def run(self):
        try:
            old = sqlite3.connect(self.db, timeout=30, isolation_level=None)
            old.execute("BEGIN EXCLUSIVE")
            time.sleep(LOCK_BEFORE_RENAME)
            # The copy holds what the old file holds, read by a reader of
            # its own (the log lets it read beside the lock; the lock's own
            # connection cannot be the source of a backup while it writes);
            # in rollback-journal mode, as a tool writes it.
            fresh = self.db + ".new"
            reader = sqlite3.connect(self.db, timeout=30, isolation_level=None)
            copy = sqlite3.connect(fresh, isolation_level=None)
            reader.backup(copy)
            reader.close()
            copy.execute("PRAGMA journal_mode=DELETE")
            copy.close()
            os.rename(fresh, self.db)
            self.renamed.set()
            time.sleep(LOCK_AFTER_RENAME)
            old.execute("ROLLBACK")
            old.close()
        except Exception as e:
            self.error = "outage: %r" % e
            self.renamed.set()


def shown_seq(value, session):
    m = re.match(r"s(\d+)_(\d+)$", value)
    return int(m.group(2)) if m and int(m.group(1)) == session else -1


def trial(build, number, pipelined, address):
    root = tempfile.mkdtemp(prefix="zor-replace-")
    began = time.time()
    try:
        port = benchsandbox.free_port()
        db = benchsandbox.prepare(build, root, port, address)
        zor, log = start(build, root, "zor.log")
        if not wait_port(port):
            raise RuntimeError("no command port")
        # One login at a time: the server refuses an address more
        # connections logging in at once than its share.
        setters = [Setter(port, s, pipelined) for s in range(SESSIONS)]
        for s in setters:
            s.start()
            s.ready.wait(30)
        time.sleep(BEFORE_LOCK)
        outage = Outage(db)
        outage.start()
        outage.join(LOCK_BEFORE_RENAME + LOCK_AFTER_RENAME + 60)
        if outage.is_alive():
            outage.error = "outage: not over"
        time.sleep(AFTER_LOCK)
        for s in setters:
            s.stop.set()
        for s in setters:
            s.join(60)
        errors = [e for e in [outage.error] + [s.error for s in setters] if e]
        if os.environ.get("KEEP_SANDBOX"):
            print([s.first_other for s in setters])

        # Memory: what the running controller shows, through a session of
        # each setter (logged in before the file was replaced).
        missing_memory = 0
        notes = []
        for s in setters:
            if s.client is None:
                continue
            try:
                for channel in channels(s.session):
                    value = (body(s.client.ask("get channelTags %d" % channel)) or [""])[0]
                    seq = shown_seq(value, s.session)
                    late = [q for c, q in s.acked if c == channel and q > seq]
                    missing_memory += len(late)
                    if late:
                        notes.append("chan %d shows %r, answered up to s%d_%d"
                                     % (channel, value, s.session, max(late)))
                s.client.close()
            except Exception as e:
                errors.append("get, session %d: %r" % (s.session, e))
        zor.send_signal(signal.SIGTERM)
        zor.wait(30)
        log.close()

        # The file, after an orderly stop.
        rc, rows, err = sqlite(db, "SELECT tag FROM TagsChans;")
        rows = set(rows.split("\n")) if rows else set()
        missing_file = ["s%d_%d" % (s.session, q) for s in setters for c, q in s.acked
                        if "s%d_%d" % (s.session, q) not in rows]
        rc, integrity, err = sqlite(db, "PRAGMA integrity_check;")
        with open(os.path.join(root, "zor.log"), errors="replace") as f:
            text = f.read()
        followed = text.count("CDatabase tables read again")
        return {
            "answered": sum(len(s.acked) for s in setters),
            "other": sum(s.other for s in setters),
            "memory": missing_memory,
            "notes": notes,
            "file": missing_file,
            "integrity": integrity if rc == 0 else "shell error: " + err,
            "followed": followed,
            "errors": errors,
            "seconds": time.time() - began,
        }
    finally:
        if os.environ.get("KEEP_SANDBOX"):
            print("sandbox kept:", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    pipelined = (sys.argv[3] if len(sys.argv) > 3 else "pipelined") != "serial"
    address = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.51"
    answered = in_memory = in_file = corrupt = failed = losing = 0
    began = time.time()
    for number in range(trials):
        r = trial(build, number, pipelined, address)
        answered += r["answered"]
        in_memory += r["memory"]
        in_file += len(r["file"])
        corrupt += 0 if r["integrity"] == "ok" else 1
        failed += 1 if r["errors"] or r["followed"] < 1 else 0
        losing += 1 if r["memory"] or r["file"] else 0
        print("trial %3d: %4d answered (%d other answers), %d missing from memory %s, %d missing from the file %s, "
              "tables read again %d, integrity %s, %.1f s%s"
              % (number, r["answered"], r["other"], r["memory"], r["notes"][:3],
                 len(r["file"]), r["file"][:5], r["followed"], r["integrity"], r["seconds"],
                 ", " + "; ".join(r["errors"]) if r["errors"] else ""), flush=True)
    print("%s, %d trials: %d answered changes, %d missing from memory, %d missing from the file"
          % ("pipelined" if pipelined else "serial", trials, answered, in_memory, in_file))
    print("(%d trials losing a change, %d corrupt files, %d trials that went otherwise than planned; %.0f s in all)"
          % (losing, corrupt, failed, time.time() - began))
    return 0 if in_memory == 0 and in_file == 0 and corrupt == 0 and failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
