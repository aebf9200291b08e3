#!/usr/bin/env python3
"""How soon the controller serves after its start, with the shipped database
and with a large user log, run by hand (not a test): it prints figures.

Each run starts the built controller in emulator mode in a fresh sandbox, a
pseudo-terminal linked as the first console, and measures from the start of
the process: the first TCP greeting ("Login: " read on the command port,
tried every 2 ms), the console's "Login: " (a line end sent every 10 ms
until it comes), and the log line that says how many addresses operators
logged in from (the rebuild of the known addresses done).

The large file is the shipped one with ROWS user-log rows added in no time
order (times STEP s apart, a quarter of them logins of 47 accounts from
32,000 addresses), the shipped index on the time kept. With the default
step of 2 s, 2,000,000 rows span about 46 days, two thirds of them within
the 30 days that count; with --step 1 they all lie within them.

Usage: start_with_userlog.py [--step S] <build-dir> [rows] [runs] [program]
  --step   seconds between the times of two rows (2)
  rows     user-log rows of the large file (2000000)
  runs     runs of each file; the median is printed (3)
  program  the controller to start (<build-dir>/app/zor), for example a
           copy built from an earlier commit
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import benchsandbox

KNOWN_LINE = b"Addresses operators logged in from:"


def sqlite(db, sql):
    subprocess.run(["sqlite3", "-batch", db, sql], check=True, capture_output=True, timeout=600)


def fill_userlog(db, rows, step):
    # Faster without the index, which is made again as the file ships it.
    schema = subprocess.run(["sqlite3", db, "SELECT sql FROM sqlite_master WHERE name = 'UserLog_sectime';"],
                            check=True, capture_output=True, text=True).stdout.strip()
    sqlite(db, """PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-200000;
DROP INDEX IF EXISTS UserLog_sectime;
WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < %d)
INSERT INTO UserLog SELECT strftime('%%s', 'now') - 60 - ((x * 7919) %% %d) * %d, 18, 'op' || (x %% 47), 1,
    '10.' || (x %% 5) || '.' || ((x / 5) %% 64) || '.' || ((x / 320) %% 100),
    CASE WHEN x %% 4 = 0 THEN 'Login success, username op' || (x %% 47) ELSE 'get inventory' END FROM n;
%s;
PRAGMA journal_mode=DELETE;""" % (rows - 1, rows, step, schema))


def run(build, program, template, port):
    root = tempfile.mkdtemp(prefix="zor-start-")
    zor = None
    master = None
    try:
        db = benchsandbox.prepare(build, root)
        shutil.copyfile(template, db)
        master, slave = os.openpty()
        os.symlink(os.ttyname(slave), os.path.join(root, "dev", "ttymxc0"))
        os.set_blocking(master, False)
        env = benchsandbox.environment(root)
        log_path = os.path.join(root, "zor.log")
        log = open(log_path, "wb")
        start = time.monotonic()
        zor = subprocess.Popen([program, "emul"], env=env, stdout=log, stderr=subprocess.STDOUT)
        tcp = console = known = None
        sock = None
        got = b""
        console_got = b""
        next_cr = 0.0
        while time.monotonic() - start < 120 and (tcp is None or console is None or known is None):
            now = time.monotonic()
            if tcp is None:
                try:
                    if sock is None:
                        sock = socket.create_connection(("127.0.0.1", port), timeout=0.05)
                        sock.setblocking(False)
                    got += sock.recv(4096)
                    if b"Login: " in got:
                        tcp = time.monotonic() - start
                        sock.close()
                except BlockingIOError:
                    pass
                except OSError:
                    sock = None
            if console is None:
                if now >= next_cr:
                    os.write(master, b"\r")
                    next_cr = now + 0.01
                try:
                    console_got += os.read(master, 4096)
                except (BlockingIOError, OSError):
                    pass
                if b"Login: " in console_got:
                    console = time.monotonic() - start
            if known is None:
                with open(log_path, "rb") as f:
                    if KNOWN_LINE in f.read():
                        known = time.monotonic() - start
            time.sleep(0.002)
        return tcp, console, known
    finally:
        if zor:
            zor.terminate()
            try:
                zor.wait(30)
            except subprocess.TimeoutExpired:
                zor.kill()
        if master is not None:
            os.close(master)
        shutil.rmtree(root, ignore_errors=True)


def fmt(v):
    return "none" if v is None else "%.3f s" % v


def main():
    args = sys.argv[1:]
    step = 2
    if len(args) >= 2 and args[0] == "--step":
        step = int(args[1])
        args = args[2:]
    if not args:
        print(__doc__)
        sys.exit(2)
    build = os.path.abspath(args[0])
    rows = int(args[1]) if len(args) > 1 else 2000000
    runs = int(args[2]) if len(args) > 2 else 3
    program = os.path.abspath(args[3]) if len(args) > 3 else os.path.join(build, "app", "zor")
    work = tempfile.mkdtemp(prefix="zor-start-files-")
    try:
        shipped = os.path.join(work, "shipped.db")
        large = os.path.join(work, "large.db")
        shutil.copyfile(os.path.join(build, "app", "ssu.db"), shipped)
        shutil.copyfile(shipped, large)
        made = time.monotonic()
        fill_userlog(large, rows, step)
        print("large file: %d user-log rows %d s apart, made in %.1f s" % (rows, step, time.monotonic() - made))
        print("program: %s" % program)
        for name, template in (("shipped file", shipped), ("%d user-log rows" % rows, large)):
            figures = []
            for _ in range(runs):
                port = benchsandbox.free_port()
                sqlite(template, "UPDATE Params SET val = %d WHERE id = 3;" % port)
                figures.append(run(build, program, template, port))
            med = []
            for i in range(3):
                values = [f[i] for f in figures if f[i] is not None]
                med.append(statistics.median(values) if values else None)
            print("%-22s TCP greeting %s, console Login: %s, known addresses read %s (median of %d)"
                  % (name + ":", fmt(med[0]), fmt(med[1]), fmt(med[2]), runs))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
