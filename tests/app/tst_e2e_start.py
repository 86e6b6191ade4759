#!/usr/bin/env python3
"""Starts the real velmora executable on a private Xvfb display and drives it
the way a user would: answers the login dialogs and error boxes with xdotool,
waits for the main window, closes it as a window manager's close box does
(xclose), and checks that the program ends with status 0.

Cases:
  database     a demo database in the folder: one login, answered with Enter.
  nodatabase   no database file: every login cancelled with Esc and every
               error box closed with Enter; the main window opens all the same.

On failure a screenshot of the display and the program's output are left in
--out for debugging.
"""

import argparse
import os
import shutil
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


def case_database(display, program, args):
    title, wid = wait_for_any(display, program, [LOGIN, ERROR_BOX])
    if title != LOGIN:
        raise Failure("an error box came before the login")
    # The user name comes prefilled and the password is empty: Enter logs in.
    press(display, wid, "Return")
    wait_gone(display, LOGIN, wid)
    title, _ = wait_for_any(display, program, [MAIN, LOGIN, ERROR_BOX])
    if title != MAIN:
        raise Failure("expected the main window after the login, got \"%s\"" % title)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open beside the main window")
    close_main_and_expect_exit(display, program, args.xclose)


def case_nodatabase(display, program, args):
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


CASES = {"database": case_database, "nodatabase": case_nodatabase}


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
    program = None
    log = os.path.join(folder, "velmora.log")
    passed = False
    try:
        if args.case == "database":
            subprocess.run([args.newdb, os.path.join(folder, "velmora.mdb"), "--demo"],
                           check=True, timeout=120, capture_output=True)
        display = Display()
        with open(log, "wb") as output:
            program = subprocess.Popen([args.velmora], cwd=folder, env=display.env(),
                                       stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
        CASES[args.case](display, program, args)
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
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        if not passed and program is not None and os.path.exists(log):
            with open(log, "rb") as output:
                text = output.read().decode(errors="replace").strip()
            if text:
                print("velmora's output:\n" + text)
        if display is not None:
            display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
