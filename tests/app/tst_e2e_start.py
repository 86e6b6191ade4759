#!/usr/bin/env python3
"""Starts the real velmora executable on a private Xvfb display and drives it
the way a user would: answers the login dialogs and error boxes with xdotool,
waits for the main window, closes it as a window manager's close box does
(xclose), and checks that the program ends with status 0.

Cases:
  database     a demo database in the folder: one login, answered with Enter.
  nodatabase   no database file: every login cancelled with Esc and every
               error box closed with Enter; the main window opens all the same.
  addparent    a demo database: the second student of the list chosen with
               Down, a parent with a status added on the tab "О родителях" and
               posted with the navigator bar, the program closed and started
               again; the parent is in the file under that student.

On failure a screenshot of the display and the program's output are left in
--out for debugging.
"""

import argparse
import contextlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

LOGIN = "Database Login"
MAIN = "fMain"
# The error box's caption is the application title: the executable's name
# without its folder, with every character after the first in lower case.
ERROR_BOX = "velmora"
# One connect and thirteen datasets that open at start, each asking again.
CONNECT_ATTEMPTS = 14

WAIT = 30.0  # seconds for any one window to appear or go; generous for sanitizer builds


class Failure(Exception):
    pass


class Display:
    """An Xvfb server on a display number of its own choosing."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
                    raise Failure("Xvfb did not start")
                chunk = pipe.read(1)
                if not chunk:
                    self.close()
                    raise Failure("Xvfb closed its display pipe")
                number += chunk
        self.name = ":" + number.decode().strip()

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def run(display, *args, timeout=WAIT):
    return subprocess.run(list(args), env=display.env(), capture_output=True, text=True,
                          timeout=timeout)


def visible_windows(display, title):
    """Ids of the viewable windows whose title is exactly `title`."""
    result = run(display, "xdotool", "search", "--onlyvisible", "--name", "^%s$" % title)
    return [line for line in result.stdout.split() if line]


def wait_for_any(display, program, titles, gone=()):
    """Waits until a viewable window with one of `titles` shows whose id is
    not in `gone`; returns (title, id)."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        for title in titles:
            for wid in visible_windows(display, title):
                if wid not in gone:
                    return title, wid
        if program.poll() is not None:
            raise Failure("velmora ended with status %d while waiting for %s"
                          % (program.returncode, " or ".join(titles)))
        time.sleep(0.05)
    raise Failure("no window named %s within %.0f s" % (" or ".join(titles), WAIT))


def wait_gone(display, title, wid):
    deadline = time.monotonic() + WAIT
    while wid in visible_windows(display, title):
        if time.monotonic() > deadline:
            raise Failure("window %s (%s) did not go away" % (wid, title))
        time.sleep(0.05)


def press(display, wid, key):
    """Gives the window the keyboard focus (there is no window manager to do
    it) and types `key` through the XTEST extension."""
    run(display, "xdotool", "windowfocus", "--sync", wid)
    result = run(display, "xdotool", "key", "--clearmodifiers", key)
    if result.returncode != 0:
        raise Failure("xdotool key %s failed: %s" % (key, result.stderr))


def press_keys(display, *keys):
    """Types keys into whatever window holds the keyboard now (a popup list
    holds it while open), without moving the focus first."""
    result = run(display, "xdotool", "key", "--clearmodifiers", *keys)
    if result.returncode != 0:
        raise Failure("xdotool key %s failed: %s" % (" ".join(keys), result.stderr))


def type_text(display, text):
    result = run(display, "xdotool", "type", "--delay", "30", text)
    if result.returncode != 0:
        raise Failure("xdotool type %s failed: %s" % (text, result.stderr))


def click(display, wid, x, y):
    """A left click at (x, y) of the window's own area."""
    result = run(display, "xdotool", "mousemove", "--window", wid, "--sync", str(x), str(y),
                 "click", "1")
    if result.returncode != 0:
        raise Failure("click at %d,%d failed: %s" % (x, y, result.stderr))
    time.sleep(0.2)


def app_windows(display):
    """Ids of velmora's viewable windows, popups included."""
    result = run(display, "xdotool", "search", "--onlyvisible", "--classname", "^velmora$")
    return set(result.stdout.split())


def wait_windows(display, program, condition, what):
    deadline = time.monotonic() + WAIT
    while not condition(app_windows(display)):
        if time.monotonic() > deadline:
            raise Failure("%s within %.0f s" % (what, WAIT))
        if program.poll() is not None:
            raise Failure("velmora ended with status %d while waiting: %s"
                          % (program.returncode, what))
        time.sleep(0.05)


def window_size(display, wid):
    result = run(display, "xdotool", "getwindowgeometry", "--shell", wid)
    values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def log_in(display, program):
    """Answers the login with Enter and waits for the main window; returns its id."""
    title, wid = wait_for_any(display, program, [LOGIN, ERROR_BOX])
    if title != LOGIN:
        raise Failure("an error box came before the login")
    # The user name comes prefilled and the password is empty: Enter logs in.
    press(display, wid, "Return")
    wait_gone(display, LOGIN, wid)
    title, main = wait_for_any(display, program, [MAIN, LOGIN, ERROR_BOX])
    if title != MAIN:
        raise Failure("expected the main window after the login, got \"%s\"" % title)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open beside the main window")
    return main


def close_main_and_expect_exit(display, program, xclose):
    result = run(display, xclose, MAIN, str(WAIT))
    if result.returncode != 0:
        raise Failure("xclose %s failed: %s" % (MAIN, result.stderr.strip()))
    try:
        status = program.wait(WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("velmora still runs %.0f s after its main window was closed" % WAIT)
    if status != 0:
        raise Failure("velmora exited with status %d" % status)


def case_database(session, program):
    log_in(session.display, program)
    close_main_and_expect_exit(session.display, program, session.args.xclose)


def case_nodatabase(session, program):
    display, args = session.display, session.args
    seen = []
    handled = set()
    while True:
        title, wid = wait_for_any(display, program, [LOGIN, ERROR_BOX, MAIN], gone=handled)
        if title == MAIN:
            break
        seen.append(title)
        if len(seen) > 2 * CONNECT_ATTEMPTS:
            raise Failure("more than %d logins and error boxes: %s" % (2 * CONNECT_ATTEMPTS, seen))
        press(display, wid, "Escape" if title == LOGIN else "Return")
        wait_gone(display, title, wid)
        handled.add(wid)
    expected = [LOGIN, ERROR_BOX] * CONNECT_ATTEMPTS
    if seen != expected:
        raise Failure("expected %d logins, each followed by an error box; saw %s"
                      % (CONNECT_ATTEMPTS, seen))
    close_main_and_expect_exit(display, program, args.xclose)


# Where the addparent case clicks, in pixels of the main window's client area
# (below the menu bar), from the window's layout: the page control at 206, 32
# with its tab row about 23 high, so a page's area starts near 208, 55.
TAB_PARENTS = (330, 43)          # the second tab, "О родителях"
PAGE = (208, 55)
PARENTS_SECOND_ROW = (55, 41)    # in DBGrid3 (3, 3): past the indicator column and title row
NAVIGATOR4_POST = (445, 173)     # DBNavigator4 (310, 161, 216 x 25): its third button

SURNAME = "Testov"
NAME = "Ivan"


def parents_named(database, surname, name):
    """(ID_stud, ID_legal) of every parent with this surname and name."""
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute("SELECT ID_stud, ID_legal FROM Parents WHERE SurnameP = ? AND NameP = ?",
                          (surname, name)).fetchall()


def case_addparent(session, program):
    display, args = session.display, session.args
    # The list's order is that of its query, SELECT * FROM Student.
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % session.database,
                                            uri=True)) as db:
        students = [row[0] for row in db.execute("SELECT ID FROM Student")]
        # The status list shows the statuses in the order of their table.
        statuses = db.execute("SELECT ID, Name_statutes FROM Legal_representative").fetchall()
    second = students[1]
    if parents_named(session.database, SURNAME, NAME):
        raise Failure("the demo database already holds a parent %s %s" % (SURNAME, NAME))

    main = log_in(display, program)
    width, height = window_size(display, main)
    if width != 752:
        raise Failure("the main window is %d wide, not 752: positions would not hold" % width)
    menu = height - 438  # the client area lies below the menu bar

    def at(x, y, origin=(0, 0)):
        return origin[0] + x, menu + origin[1] + y

    # The student list has the focus: Down chooses the second student.
    press(display, main, "Down")
    click(display, main, *at(*TAB_PARENTS))
    click(display, main, *at(*PARENTS_SECOND_ROW, origin=PAGE))
    # A new parent at the current row of the parents grid.
    press_keys(display, "Insert")
    type_text(display, SURNAME)
    press_keys(display, "Tab")
    type_text(display, NAME)
    # Past "Отчество" and "Телефон" to "Статус". A new row has no status yet,
    # so its list opens on the first status; Down and Enter take the second.
    before = app_windows(display)
    press_keys(display, "Tab", "Tab", "Tab", "alt+Down")
    wait_windows(display, program, lambda now: now - before, "no status list opened")
    press_keys(display, "Down", "Return")
    wait_windows(display, program, lambda now: now <= before, "the status list did not close")
    click(display, main, *at(*NAVIGATOR4_POST, origin=PAGE))

    # Post wrote the row: it is in the file while the program still runs.
    status, status_name = statuses[1]
    expected = [(second, status)]
    deadline = time.monotonic() + WAIT
    while parents_named(session.database, SURNAME, NAME) != expected:
        if time.monotonic() > deadline:
            raise Failure("after Post the file holds %s for %s %s, expected %s (student %d, "
                          "status %s)" % (parents_named(session.database, SURNAME, NAME),
                                          SURNAME, NAME, expected, second,
                                          status_name))
        time.sleep(0.1)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after posting the parent")
    close_main_and_expect_exit(display, program, args.xclose)

    # Started again, the program comes up on the same file and ends cleanly;
    # the parent is stored once, under the second student, with his status.
    again = session.launch()
    log_in(display, again)
    close_main_and_expect_exit(display, again, args.xclose)
    stored = parents_named(session.database, SURNAME, NAME)
    if stored != expected:
        raise Failure("after a new start the file holds %s for %s %s, expected %s"
                      % (stored, SURNAME, NAME, expected))


CASES = {"database": case_database, "nodatabase": case_nodatabase,
         "addparent": case_addparent}


class Session:
    """What a case works with: the display, the arguments, the folder with its
    database, and a way to start the program (again) there."""

    def __init__(self, args, display, folder, log):
        self.args = args
        self.display = display
        self.folder = folder
        self.database = os.path.join(folder, "velmora.mdb")
        self.log = log
        self.programs = []

    def launch(self):
        with open(self.log, "ab") as output:
            program = subprocess.Popen([self.args.velmora], cwd=self.folder,
                                       env=self.display.env(), stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=subprocess.STDOUT)
        self.programs.append(program)
        return program


def screenshot(display, out, case):
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "e2e-%s-failure.png" % case)
    for command in (["import", "-display", display.name, "-window", "root", path],
                    ["xwd", "-display", display.name, "-root", "-out", path + ".xwd"]):
        if shutil.which(command[0]):
            try:
                if subprocess.run(command, timeout=WAIT, capture_output=True).returncode == 0:
                    return command[-1]
            except subprocess.TimeoutExpired:
                pass
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--velmora", required=True)
    parser.add_argument("--newdb", required=True)
    parser.add_argument("--xclose", required=True)
    parser.add_argument("--out", default=os.getcwd())
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/deps.sh installs it)" % tool)
            return 1

    folder = tempfile.mkdtemp(prefix="velmora-e2e-")
    display = None
    session = None
    log = os.path.join(folder, "velmora.log")
    passed = False
    try:
        if args.case != "nodatabase":
            subprocess.run([args.newdb, os.path.join(folder, "velmora.mdb"), "--demo"],
                           check=True, timeout=120, capture_output=True)
        display = Display()
        session = Session(args, display, folder, log)
        CASES[args.case](session, session.launch())
        passed = True
        print("PASS: %s" % args.case)
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL: %s: %s" % (args.case, failure))
        if display is not None:
            shot = screenshot(display, args.out, args.case)
            if shot:
                print("screenshot: %s" % shot)
        return 1
    finally:
        for program in session.programs if session is not None else []:
            if program.poll() is None:
                program.kill()
                program.wait()
        if not passed and os.path.exists(log):
            with open(log, "rb") as output:
                text = output.read().decode(errors="replace").strip()
            if text:
                print("velmora's output:\n" + text)
        if display is not None:
            display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
