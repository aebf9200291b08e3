#!/usr/bin/env python3
"""The syscall order of answered changes, run by hand (not a test): what a
power cut could take back.

Starts the built controller in emulator mode in a fresh sandbox under
strace, holds a read snapshot open on the database from another connection
(a reader that never lets a checkpoint finish), and sends N tag changes
("set channelTags <n> pc_<i>") one after the other on one session. Then it
reads the trace: for every change answered "Command complete", the read of
its line, the last sync (fsync or fdatasync) of the write-ahead log
completed before the answer's write, and the answer's write. An answer is
safe when a log sync completed after its line was read and before its
answer was written.

Usage: power_cut_order.py <build-dir> [changes] [address]
Needs strace (a bench tool only).
"""
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import benchsandbox
from kill_trials import Client


LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")


def events(trace_path):
    """(time, kind, text) in time order: kind "sync" (a log sync completed),
    "read" (bytes read from a TCP socket), "write" (bytes written to one)."""
    out = []
    pending = {}
    with open(trace_path, errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, t, call = m.group(1), float(m.group(2)), m.group(3)
            if "<unfinished ...>" in call:
                pending[pid] = call
                continue
            r = re.match(r"<\.\.\. (\w+) resumed>(.*)", call)
            if r:
                call = pending.pop(pid, r.group(1) + "(") + r.group(2)
            if call.startswith(("fsync(", "fdatasync(")) and "-wal>" in call and call.rstrip().endswith("= 0"):
                out.append((t, "sync", ""))
            elif call.startswith(("read(", "recvfrom(")) and "<TCP:" in call:
                out.append((t, "read", call))
            elif call.startswith(("write(", "sendto(", "writev(", "sendmsg(")) and "<TCP:" in call:
                out.append((t, "write", call))
    out.sort(key=lambda e: e[0])
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.51"
    root = tempfile.mkdtemp(prefix="zor-powercut-")
    try:
        port = benchsandbox.free_port()
        db = benchsandbox.prepare(build, root, port, address)
        env = benchsandbox.environment(root)
        trace = os.path.join(root, "trace.txt")
        log = open(os.path.join(root, "zor.log"), "w")
        zor = subprocess.Popen(["strace", "-f", "-ttt", "-yy", "-s", "160", "-o", trace,
                                "-e", "trace=read,recvfrom,write,sendto,writev,sendmsg,fsync,fdatasync",
                                os.path.join(build, "app", "zor"), "emul"],
                               env=env, stdout=log, stderr=subprocess.STDOUT)
        end = time.time() + 60
        while True:
            try:
                c = Client(port, "admin", "admin1")
                break
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.1)

        # A reader holding its snapshot for the whole run.
        reader = sqlite3.connect(db, timeout=10, isolation_level=None)
        reader.execute("BEGIN")
        reader.execute("SELECT count(*) FROM UserLog").fetchall()

        answered = []
        for i in range(changes):
            tag = "pc_%d" % i
            if b"Command complete" in c.ask("set channelTags %d %s" % (i % 10, tag)):
                answered.append(tag)
        c.close()
        reader.execute("COMMIT")
        reader.close()
        # The controller is strace's child: it gets the stop, strace follows.
        with open("/proc/%d/task/%d/children" % (zor.pid, zor.pid)) as f:
            child = int(f.read().split()[0])
        os.kill(child, signal.SIGTERM)
        zor.wait(120)
        log.close()

        ev = events(trace)
        read_at = {}
        answer_at = {}
        for t, kind, call in ev:
            for m in re.finditer(r"set channelTags \d+ (pc_\d+)\\r\\n", call):
                tag = m.group(1)
                if kind == "read" and tag not in read_at:
                    read_at[tag] = t
                if kind == "write" and "Command complete" in call and tag not in answer_at:
                    answer_at[tag] = t
        syncs = [t for t, kind, _ in ev if kind == "sync"]
        safe = unsafe = unseen = 0
        gaps = []
        import bisect
        for tag in answered:
            if tag not in read_at or tag not in answer_at:
                unseen += 1
                continue
            i = bisect.bisect_left(syncs, answer_at[tag]) - 1
            if i >= 0 and syncs[i] > read_at[tag]:
                safe += 1
                gaps.append((answer_at[tag] - syncs[i]) * 1000)
            else:
                unsafe += 1
        gaps.sort()
        print("%d changes sent, %d answered \"Command complete\", log syncs traced %d" % (changes, len(answered),
                                                                                         len(syncs)))
        print("answers after a log sync that follows their line: %d; answers before one: %d; not traced: %d"
              % (safe, unsafe, unseen))
        if gaps:
            print("sync -> answer write: median %.2f ms, max %.2f ms" % (gaps[len(gaps) // 2], gaps[-1]))
        return 0 if unsafe == 0 and unseen == 0 else 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
