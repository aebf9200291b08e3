"""What the hand-run store benchmarks share: a free port, and a sandbox for
the built controller (the board's folders, a copy of the shipped database,
the management block alone in the card plan) with the environment that
points the controller into it."""
import os
import socket
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def prepare(build, root, port=None, address=None):
    """Prepares the sandbox `root` from the build folder `build`; with
    `port` (and `address`), the command server's in its database. Returns
    the database's path."""
    subprocess.run(["bash", os.path.join(TOP, "scripts", "prepare-sandbox.sh"), build, root],
                   check=True, capture_output=True)
    with open(os.path.join(root, "app", "cardsConfig.json"), "w") as f:
        f.write('[{"slot":"A18","cardType":"CardBM"}]')
    db = os.path.join(root, "app", "ssu.db")
    sql = ""
    if port is not None:
        sql += "UPDATE Params SET val = %d WHERE id = 3;" % port
    if address is not None:
        sql += "UPDATE Params SET val = '%s' WHERE id = 1;" % address
    if sql:
        subprocess.run(["sqlite3", "-batch", db, sql], check=True, capture_output=True, timeout=120)
    return db


def environment(root):
    """The environment of a controller that runs in the sandbox `root`."""
    return dict(os.environ, SSU_ROOT=root, SSU_APP_DIR=os.path.join(root, "app"))
