#!/usr/bin/env python3
"""The find of the main window in the real program, driven as a user would.

Case:
  student  In the demo group, Ctrl+F opens the find field over the student
           list; the beginning of a surname with "ё", typed with "е" and in
           capitals, then F3, move the list to the second student found (the
           first again when only one is); Esc closes the field, the phone of
           the student then shown on "О студенте" is changed and posted, and
           after the program is closed the file holds the change on that
           student's row.
"""

import contextlib
import sqlite3
import sys

from e2e import (ERROR_BOX, Failure, click, close_main_and_expect_exit, log_in, main,
                 press_keys, type_text, visible_windows, window_size)

STUDENT_LIST_FIRST_ROW = (60, 150)
PAGE = (208, 55)                 # main window: where a page's area starts
TAB_STUDENT = (245, 43)
DBEPHONE = (140, 134)            # on "О студенте"
NAVIGATOR3_POST = (511, 74)      # the vertical bar's upper button


def read(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def folded(text):
    return (text or "").lower().replace("ё", "е")


def case_student(session, program):
    display, args = session.display, session.args
    students = read(session.database,
                    "SELECT ID, Surnames, NameST, Middle_nameS, Phone FROM Student ORDER BY ID")
    with_yo = [s for s in students if "ё" in (s[1] or "")]
    if not with_yo:
        raise Failure("the demo group has no surname with ё")
    surname = with_yo[0][1]
    prefix = folded(surname[:surname.index("ё") + 1]).upper()
    found = [s for s in students
             if any(folded(part).startswith(folded(prefix)) for part in s[1:4])]
    expected = found[1 % len(found)]

    main_window = log_in(display, program)
    _, height = window_size(display, main_window)
    menu = height - 438

    def at(x, y, origin=(0, 0)):
        return origin[0] + x, menu + origin[1] + y

    # The find starts away from the student it should reach.
    click(display, main_window, *at(*STUDENT_LIST_FIRST_ROW))
    if expected[0] == students[0][0]:
        press_keys(display, "ctrl+End")
    press_keys(display, "ctrl+f")
    type_text(display, prefix)
    press_keys(display, "F3")
    press_keys(display, "Escape")
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after the find")
    click(display, main_window, *at(*TAB_STUDENT))
    click(display, main_window, *at(*DBEPHONE, origin=PAGE))
    press_keys(display, "End")
    type_text(display, "7")
    click(display, main_window, *at(*NAVIGATOR3_POST, origin=PAGE))
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open after posting the phone")
    close_main_and_expect_exit(display, program, args.xclose)

    changed = [row for row in read(session.database, "SELECT ID, Phone FROM Student ORDER BY ID")
               if row not in [(s[0], s[4]) for s in students]]
    if changed != [(expected[0], (expected[4] or "") + "7")]:
        raise Failure("typing %s and F3 changed %s, expected student %d (%s)"
                      % (prefix, changed, expected[0], expected[1]))


if __name__ == "__main__":
    sys.exit(main({"student": case_student}))
