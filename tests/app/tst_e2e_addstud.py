#!/usr/bin/env python3
"""The add-student dialog in the real program, driven as a user would.

Case:
  twoparents  "Добавить" in the main window opens the dialog; the student's
              fields are typed, two parents are typed and staged with
              "Добавить ", and "Добавить" saves. Without a restart the new
              student is the last of the list (the dialog hidden with
              "Отмена"): chosen with Ctrl+End, its
              phone is changed on "О студенте" and its first parent's "Данные"
              on "О родителях", both posted with the navigator bars, which
              only works when both tabs show the new rows. The program is
              closed and the file holds one student with both parents and
              the two changes.
  exitasks    A student and a parent typed into the dialog, neither saved;
              the main window's close box asks about the student: Esc goes
              back (the program runs on, the dialog shows what was typed,
              nothing is written); closed again, "Сохранить студента" saves
              the student with the parent typed (not staged) and the program
              ends with status 0.
  statusword  A parent whose status is typed as a word ("бабушка") and who is
              not staged with "Добавить ": "Добавить" saves the student with
              that parent and the status's code, and no error box comes.
"""

import contextlib
import sqlite3
import subprocess
import sys
import time

from e2e import (ERROR_BOX, MAIN, WAIT, Failure, click, close_main_and_expect_exit, log_in,
                 main, press_keys, run, type_text, visible_windows, wait_for_any, wait_gone,
                 window_size)

DIALOG = "fAddStud"

# Positions in pixels of a window's client area, from the windows' layouts.
BBADD = (50, 13)                 # main window: "Добавить"
STUDENT_LIST_FIRST_ROW = (60, 150)
PAGE = (208, 55)                 # main window: where a page's area starts
TAB_STUDENT = (245, 43)
TAB_PARENTS = (330, 43)
DBEPHONE = (140, 134)            # on "О студенте"
NAVIGATOR3_POST = (511, 74)      # the vertical bar's upper button
DBEDIT11 = (200, 105)            # on "О родителях"
NAVIGATOR4_POST = (445, 173)

E_SURNAME_P = (436, 36)          # dialog: the parent's inputs
CB_STATUS = (690, 111)
BB_ADD_P = (727, 154)
BIT_BTN1 = (639, 389)            # dialog: "Добавить"
BIT_BTN2 = (739, 389)            # dialog: "Отмена"

STUDENT = ["Novikov", "Nikita", "Nikolaevich", "+7 900 111", "4.8", "School 12",
           "Tver", "Full", "Single", "01.09.2026"]
PARENTS = [["Novikova", "Nina", "Petrovna", "+7 900 222", "works late", "1"],
           ["Novikov", "Nikolai", "Ivanovich", "+7 900 333", "", "2"]]


def read(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchall()


def expect_no_error_box(display, what):
    if visible_windows(display, ERROR_BOX):
        raise Failure("an error box is open %s" % what)


def case_twoparents(session, program):
    display, args = session.display, session.args
    students_before = read(session.database, "SELECT count(*) FROM Student")[0][0]

    main_window = log_in(display, program)
    _, height = window_size(display, main_window)
    menu = height - 438  # the main window's client area lies below its menu bar

    def at(x, y, origin=(0, 0)):
        return origin[0] + x, menu + origin[1] + y

    click(display, main_window, *at(*BBADD))
    _, dialog = wait_for_any(display, program, [DIALOG])
    # The dialog opens with the focus in its first box, the surname.
    click(display, dialog, 206, 36)
    for n, value in enumerate(STUDENT):
        if n:
            press_keys(display, "Tab")
        type_text(display, value)
    for parent in PARENTS:
        click(display, dialog, *E_SURNAME_P)
        for n, value in enumerate(parent[:5]):
            if n:
                press_keys(display, "Tab")
            if value:
                type_text(display, value)
        click(display, dialog, *CB_STATUS)
        type_text(display, parent[5])
        click(display, dialog, *BB_ADD_P)
    click(display, dialog, *BIT_BTN1)
    expect_no_error_box(display, "after the save")

    # Written at once, in one piece.
    deadline = time.monotonic() + WAIT
    while read(session.database, "SELECT count(*) FROM Student")[0][0] != students_before + 1:
        if time.monotonic() > deadline:
            raise Failure("the student was not written")
        time.sleep(0.1)
    (student_id,) = read(session.database, "SELECT max(ID) FROM Student")[0]

    # Done with the dialog: "Отмена" hides it.
    click(display, dialog, *BIT_BTN2)
    wait_gone(display, DIALOG, dialog)

    # The main window shows the new student without a restart.
    click(display, main_window, *at(*STUDENT_LIST_FIRST_ROW))
    press_keys(display, "ctrl+End")
    click(display, main_window, *at(*TAB_STUDENT))
    click(display, main_window, *at(*DBEPHONE, origin=PAGE))
    press_keys(display, "End")
    type_text(display, "9")
    click(display, main_window, *at(*NAVIGATOR3_POST, origin=PAGE))
    expect_no_error_box(display, "after posting the phone")
    click(display, main_window, *at(*TAB_PARENTS))
    click(display, main_window, *at(*DBEDIT11, origin=PAGE))
    press_keys(display, "End")
    type_text(display, " (mother)")
    click(display, main_window, *at(*NAVIGATOR4_POST, origin=PAGE))
    expect_no_error_box(display, "after posting the parent's information")
    close_main_and_expect_exit(display, program, args.xclose)

    stored = read(session.database,
                  "SELECT Surnames, NameST, Middle_nameS, Phone, Average_score, School, "
                  "Where_lives, Family, Family_status, Enrollment_date FROM Student WHERE ID = ?",
                  student_id)
    expected = STUDENT[:3] + [STUDENT[3] + "9"] + STUDENT[4:]
    if stored != [tuple(expected)]:
        raise Failure("the student's row is %s, expected %s" % (stored, expected))
    parents = read(session.database,
                   "SELECT SurnameP, NameP, Middle_NameP, Phohe, Data, ID_legal FROM Parents "
                   "WHERE ID_stud = ? ORDER BY ID", student_id)
    expected = [tuple(PARENTS[0][:4] + [PARENTS[0][4] + " (mother)", 1]),
                tuple(PARENTS[1][:5] + [2])]
    if parents != expected:
        raise Failure("the student's parents are %s, expected %s" % (parents, expected))
    if read(session.database, "SELECT count(*) FROM Student")[0][0] != students_before + 1:
        raise Failure("more than one student was written")


QUESTION = "velmora"  # the question before the end is titled with the application title


def open_dialog(display, program, main_window):
    _, height = window_size(display, main_window)
    click(display, main_window, BBADD[0], height - 438 + BBADD[1])
    _, dialog = wait_for_any(display, program, [DIALOG])
    return dialog


def type_student_and_parent(display, dialog, surname, parent, status=None):
    """The student's surname and name, and a parent's surname (and status),
    typed; nothing staged."""
    click(display, dialog, 206, 36)
    type_text(display, surname)
    press_keys(display, "Tab")
    type_text(display, "Ivan")
    click(display, dialog, *E_SURNAME_P)
    type_text(display, parent)
    if status is not None:
        click(display, dialog, *CB_STATUS)
        type_text(display, status)


def students_named(database, surname):
    return read(database, "SELECT ID FROM Student WHERE Surnames = ?", surname)


def case_exitasks(session, program):
    display, args = session.display, session.args
    main_window = log_in(display, program)
    dialog = open_dialog(display, program, main_window)
    type_student_and_parent(display, dialog, "Unsaved", "Unstaged")

    def close_and_wait_for_the_question():
        result = run(display, args.xclose, MAIN, str(WAIT))
        if result.returncode != 0:
            raise Failure("xclose %s failed: %s" % (MAIN, result.stderr.strip()))
        return wait_for_any(display, program, [QUESTION])[1]

    # Esc answers "Отмена": back to the program, nothing done.
    box = close_and_wait_for_the_question()
    press_keys(display, "Escape")
    wait_gone(display, QUESTION, box)
    time.sleep(0.5)
    if program.poll() is not None:
        raise Failure("velmora ended (status %d) although the question was answered "
                      "with Esc" % program.returncode)
    if not visible_windows(display, MAIN) or not visible_windows(display, DIALOG):
        raise Failure("after Esc the main window and the dialog are not both shown")
    if students_named(session.database, "Unsaved"):
        raise Failure("the student was written although the question was answered with Esc")

    # "Сохранить студента" is the first of the three buttons, "Отмена" the
    # default: two steps back from it.
    box = close_and_wait_for_the_question()
    press_keys(display, "shift+Tab", "shift+Tab", "Return")
    try:
        status = program.wait(WAIT)
    except subprocess.TimeoutExpired:
        raise Failure("velmora still runs %.0f s after \"Сохранить студента\"" % WAIT)
    if status != 0:
        raise Failure("velmora exited with status %d" % status)
    students = students_named(session.database, "Unsaved")
    if len(students) != 1:
        raise Failure("the file holds %d students named Unsaved, expected 1" % len(students))
    parents = read(session.database, "SELECT SurnameP FROM Parents WHERE ID_stud = ?",
                   students[0][0])
    if parents != [("Unstaged",)]:
        raise Failure("the saved student's parents are %s, expected the one typed" % parents)


def case_statusword(session, program):
    display, args = session.display, session.args
    (code,) = read(session.database,
                   "SELECT ID FROM Legal_representative WHERE Name_statutes = 'Бабушка'")[0]
    main_window = log_in(display, program)
    dialog = open_dialog(display, program, main_window)
    type_student_and_parent(display, dialog, "Worded", "Grandma", status="бабушка")
    click(display, dialog, *BIT_BTN1)
    deadline = time.monotonic() + WAIT
    while not students_named(session.database, "Worded"):
        if visible_windows(display, ERROR_BOX):
            raise Failure("a box is open after the save instead of the student being written")
        if time.monotonic() > deadline:
            raise Failure("the student was not written")
        time.sleep(0.1)
    expect_no_error_box(display, "after the save")
    (student,) = students_named(session.database, "Worded")[0]
    parents = read(session.database, "SELECT SurnameP, ID_legal FROM Parents WHERE ID_stud = ?",
                   student)
    if parents != [("Grandma", code)]:
        raise Failure("the student's parents are %s, expected [('Grandma', %d)]" % (parents, code))
    close_main_and_expect_exit(display, program, args.xclose)


if __name__ == "__main__":
    sys.exit(main({"twoparents": case_twoparents, "exitasks": case_exitasks,
                   "statusword": case_statusword}))
