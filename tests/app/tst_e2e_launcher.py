#!/usr/bin/env python3
"""Starts velmora the way the desktop menu does: the command of the installed
desktop entry (the launcher), from an installed tree (--prefix), on a private
Xvfb display, with a home and data folder of the case's own. The login is
answered with Enter; the main window must follow with no error box, and the
program must end with status 0 when it is closed.

Cases:
  firststart  XDG_DATA_HOME points to a folder that does not exist: the
              launcher makes $XDG_DATA_HOME/velmora, open to its owner only,
              with an empty database (reference rows, no students).
  nodatahome  XDG_DATA_HOME unset: the folder is ~/.local/share/velmora.
  relative    XDG_DATA_HOME not an absolute path: ignored as unset.
  existing    a database with a student is there already: it is kept.
  planted     the data folder holds programs named velmora and velmora-newdb
              and comes first in PATH: neither runs.

In every case the main window's X11 class is the application id, the name
of the desktop entry.
"""

import argparse
import contextlib
import os
import shlex
import shutil
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time

from e2e import (ERROR_BOX, Display, Failure, close_main_and_expect_exit, log_in, run,
                 screenshot, visible_windows)

APP_ID = "io.github.velmora.velmora"


def menu_command(prefix):
    """The installed desktop entry's command, resolved in the prefix's bin as
    the menu resolves it in PATH."""
    entry = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
    with open(entry, encoding="utf-8") as f:
        exec_line = next((line.rstrip("\n")[5:] for line in f if line.startswith("Exec=")), None)
    if not exec_line:
        raise Failure("%s has no Exec line" % entry)
    command = shlex.split(exec_line)
    program = os.path.join(prefix, "bin", command[0])
    if not os.access(program, os.X_OK):
        raise Failure("the desktop entry runs %s, which is not installed" % command[0])
    return [program] + command[1:]


def count(database, table):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute("SELECT count(*) FROM %s" % table).fetchone()[0]


PLANTED = "#!/bin/sh\ntouch \"$0.ran\"\nexit 1\n"


class Case:
    """A home, the data folder the launcher should use, and the environment."""

    def __init__(self, name, root, args):
        self.name = name
        self.args = args
        self.home = os.path.join(root, "home")
        os.makedirs(self.home)
        self.env_changes = {"HOME": self.home}
        if name in ("firststart", "existing", "planted"):
            data_home = os.path.join(root, "data home")  # a blank in the path, to be quoted
            self.env_changes["XDG_DATA_HOME"] = data_home
            self.folder = os.path.join(data_home, "velmora")
        else:
            if name == "relative":
                self.env_changes["XDG_DATA_HOME"] = "relative/data"
            self.folder = os.path.join(self.home, ".local", "share", "velmora")
        self.database = os.path.join(self.folder, "velmora.mdb")
        if name == "existing":
            os.makedirs(self.folder)
            subprocess.run([args.newdb, self.database, "--demo"], check=True, timeout=120,
                           capture_output=True)
            self.students = count(self.database, "Student")
        if name == "planted":
            os.makedirs(self.folder)
            for program in ("velmora", "velmora-newdb"):
                path = os.path.join(self.folder, program)
                with open(path, "w") as f:
                    f.write(PLANTED)
                os.chmod(path, 0o755)
            self.env_changes["PATH"] = self.folder + os.pathsep + os.environ.get("PATH", "")

    def env(self, display):
        env = display.env()
        # The case's home holds the data and the configuration alike.
        env.pop("XDG_DATA_HOME", None)
        env.pop("XDG_CONFIG_HOME", None)
        env.update(self.env_changes)
        return env

    def check_folder(self):
        if not os.path.isfile(self.database):
            raise Failure("no database at %s" % self.database)
        mode = stat.S_IMODE(os.stat(self.folder).st_mode)
        if self.name != "existing" and self.name != "planted" and mode != 0o700:
            raise Failure("the data folder is open to others: mode %o" % mode)
        statuses = count(self.database, "Legal_representative")
        students = count(self.database, "Student")
        if statuses == 0:
            raise Failure("the database has no parents' statuses (reference rows)")
        expected = self.students if self.name == "existing" else 0
        if students != expected:
            raise Failure("the database holds %d students, expected %d" % (students, expected))
        if self.name == "planted":
            ran = [p for p in ("velmora", "velmora-newdb")
                   if os.path.exists(os.path.join(self.folder, p + ".ran"))]
            if ran:
                raise Failure("the launcher ran %s from the data folder" % " and ".join(ran))


def run_case(case, display, log):
    command = menu_command(case.args.prefix)
    with open(log, "ab") as output:
        program = subprocess.Popen(command, cwd=case.home, env=case.env(display),
                                   stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT)
    try:
        main_window = log_in(display, program)
        # Docks pair the window with the desktop entry by its class.
        classed = run(display, "xdotool", "search", "--onlyvisible", "--class",
                      "^%s$" % APP_ID.replace(".", "\\.")).stdout.split()
        if main_window not in classed:
            raise Failure("the main window's class is not the application id %s" % APP_ID)
        # A failure told after the start (by a timer) would come now.
        time.sleep(1.0)
        if visible_windows(display, ERROR_BOX):
            raise Failure("an error box opened after the main window")
        case.check_folder()
        close_main_and_expect_exit(display, program, case.args.xclose)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


CASES = ["firststart", "nodatahome", "relative", "existing", "planted"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--newdb", required=True)
    parser.add_argument("--xclose", required=True)
    parser.add_argument("--out", default=os.getcwd())
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/deps.sh installs it)" % tool)
            return 1

    root = tempfile.mkdtemp(prefix="velmora-launcher-")
    log = os.path.join(root, "velmora.log")
    display = None
    passed = False
    try:
        case = Case(args.case, root, args)
        display = Display()
        run_case(case, display, log)
        passed = True
        print("PASS: %s" % args.case)
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL: %s: %s" % (args.case, failure))
        if display is not None:
            shot = screenshot(display, args.out, "launcher-" + args.case)
            if shot:
                print("screenshot: %s" % shot)
        return 1
    finally:
        if not passed and os.path.exists(log):
            with open(log, "rb") as output:
                text = output.read().decode(errors="replace").strip()
            if text:
                print("the launcher's and velmora's output:\n" + text)
        if display is not None:
            display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
