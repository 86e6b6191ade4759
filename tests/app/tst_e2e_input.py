#!/usr/bin/env python3
"""What the user gives the real velmora, under Xvfb, driven with xdotool.

Cases:
  commandline  started with Qt's own options on its command line (-platform
               offscreen -reverse -style windows): the program reads no command
               line, so the login and the main window show on the display as
               always and the program ends cleanly.
  deleteline   the student list, whose data source does not edit by itself: F2
               opens the cell editor on the first student's surname, Ctrl+U
               (delete the whole line) is refused, Down moves on; no error box
               opens, and the surnames in the file are unchanged.
"""

import contextlib
import sqlite3
import sys
import time

from e2e import (ERROR_BOX, Failure, close_main_and_expect_exit, log_in, main, press,
                 visible_windows)


def case_commandline(session, program):
    # The program the harness started has no options; this case wants some.
    program.kill()
    program.wait()
    again = session.launch("-platform", "offscreen", "-reverse", "-style", "windows")
    log_in(session.display, again)
    close_main_and_expect_exit(session.display, again, session.args.xclose)


def surnames(database):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return [row[0] for row in db.execute("SELECT Surnames FROM Student ORDER BY ID")]


def case_deleteline(session, program):
    display, args = session.display, session.args
    before = surnames(session.database)
    main_window = log_in(display, program)
    # The student list has the focus.
    for key in ("F2", "ctrl+u", "Down"):
        press(display, main_window, key)
        time.sleep(0.3)
    time.sleep(1.0)
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box opened after Ctrl+U in the student list")
    close_main_and_expect_exit(display, program, args.xclose)
    after = surnames(session.database)
    if after != before:
        raise Failure("the surnames changed: %s, then %s" % (before[:3], after[:3]))


CASES = {"commandline": case_commandline, "deleteline": case_deleteline}


if __name__ == "__main__":
    sys.exit(main(CASES))
