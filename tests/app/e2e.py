"""What the end-to-end tests share: a private Xvfb display, the real velmora
executable started on a demo database in a folder of its own, and the ways a
user drives it (keys and clicks through xdotool, the window manager's close
box through xclose). A test script defines its cases as functions of
(session, program) and hands them to main().

On failure a screenshot of the display and the program's output are left in
--out for debugging.
"""

import argparse
import contextlib
import os
import shutil
import sqlite3
import subprocess
import tempfile
import time

LOGIN = "Database Login"
MAIN = "fMain"
# The error box's caption is the application title: the executable's name
# without its folder, with every character after the first in lower case.
ERROR_BOX = "velmora"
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
        # A Russian group beside the US one: xdotool then types Cyrillic
        # letters by switching the group for each key, as a user's layout
        # switch does. Without it, it binds each letter to a spare key as it
        # goes, and a program that reads the changed map late reads the key
        # after it has been unbound again: the letter is lost.
        layout = subprocess.run(["setxkbmap", "-display", self.name, "-layout", "us,ru"],
                                capture_output=True, text=True, timeout=WAIT)
        if layout.returncode != 0:
            self.close()
            raise Failure("setxkbmap could not set the keyboard layout: %s" % layout.stderr)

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


def no_error_box(display, after):
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after %s" % after)


def query(database, sql, *args):
    """The rows of a query of the file, read behind the program's back."""
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def wait_for_rows(database, sql, args, expected, what):
    """Waits until the query gives `expected`: the program writes in its own time."""
    deadline = time.monotonic() + WAIT
    while True:
        rows = query(database, sql, *args)
        if rows == expected:
            return
        if time.monotonic() > deadline:
            raise Failure("%s: the file holds %s, expected %s" % (what, rows, expected))
        time.sleep(0.1)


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

    def env(self):
        """The environment velmora starts in: its user configuration (where its
        windows stood) is the case's own, kept from one start of the case to
        the next."""
        env = self.display.env()
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        return env

    def launch(self, *arguments):
        """Starts velmora in the folder, with `arguments` on its command line."""
        with open(self.log, "ab") as output:
            program = subprocess.Popen([self.args.velmora, *arguments], cwd=self.folder,
                                       env=self.env(), stdin=subprocess.DEVNULL,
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



def main(cases, with_database=lambda case: True):
    """Runs the case named on the command line: a folder of its own, with a demo
    velmora.mdb unless `with_database(case)` says no, a private display, and
    the program started there."""
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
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
        if with_database(args.case):
            subprocess.run([args.newdb, os.path.join(folder, "velmora.mdb"), "--demo"],
                           check=True, timeout=120, capture_output=True)
        display = Display()
        session = Session(args, display, folder, log)
        cases[args.case](session, session.launch())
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

